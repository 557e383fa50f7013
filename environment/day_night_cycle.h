// environment/day_night_cycle.h
//
// The day clock of a scene and what it colours: sky tint, fog, ambient light
// and the sun. The clock runs where the world is decided (alone, or on the
// host); clients get Timer from the shared scene state and only colour.
#pragma once

#include "engine/core/component.h"
#include "engine/render/light.h"
#include "engine/render/texture.h"

namespace dravik {

class DayNightCycle : public Component {
    DRAVIK_COMPONENT(DayNightCycle, Component)
public:
    Ref<Light> DirectionLight;  // the sun
    TexturePtr SkyColors;       // ramp along x: sky tint and fog
    TexturePtr LightColor;      // ramp: the sun's colour
    TexturePtr AmbientColor;    // ramp: ambient light
    float TimePerDay = 2.f;     // seconds
    float Timer = 0.f;          // day clock, 0 to 1
    float timeTemp = 0.f;       // seconds: last stepped advance
    float fade = 0.f;           // stepped target of the clock
    float MaxFade = 20.f;       // steps per day in stepped mode
    bool FadeOnTime = true;     // stepped (eased) rather than continuous
    bool Freeze = false;
    bool LightRotation = false;

    void Start() override;
    void Update() override;
    static void Reflect(Reflector<DayNightCycle>& r);

    // The clock's own step; false (once logged) when the settings cannot run it.
    bool AdvanceClock();
    void ApplyColours();

private:
    bool warned = false;
};

}  // namespace dravik
