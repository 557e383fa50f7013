/*
 * Runs a clock, Timer, that goes from 0 to 1 over a day and colours the scene from it. Update
 * advances the clock where this machine decides the time, then applies the colours in every case.
 * The clock runs evenly or, with FadeOnTime, in steps: fade jumps ahead and Timer eases after it.
 */
#include "environment/day_night_cycle.h"

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/render/render_fields.h"
#include "engine/render/render_settings.h"

#include <cmath>

namespace dravik {

void DayNightCycle::Reflect(Reflector<DayNightCycle>& r) {
    r.Field("DirectionLight", &DayNightCycle::DirectionLight);
    r.Field("SkyColors", &DayNightCycle::SkyColors);
    r.Field("LightColor", &DayNightCycle::LightColor);
    r.Field("AmbientColor", &DayNightCycle::AmbientColor);
    r.Field("TimePerDay", &DayNightCycle::TimePerDay);
    r.Field("Timer", &DayNightCycle::Timer);
    r.Field("MaxFade", &DayNightCycle::MaxFade);
    r.Field("FadeOnTime", &DayNightCycle::FadeOnTime);
    r.Field("Freeze", &DayNightCycle::Freeze);
    r.Field("LightRotation", &DayNightCycle::LightRotation);
}

void DayNightCycle::Start() {
    timeTemp = Time::time();
    // Starting level with Timer keeps the stepped clock from sliding away from its set time.
    fade = Timer;
}

bool DayNightCycle::AdvanceClock() {
    // A day of no length, or no steps in it, would divide by zero: idle the clock.
    const bool stepsBad = FadeOnTime && !(MaxFade > 0.f);
    if (!(TimePerDay > 0.f) || stepsBad || !std::isfinite(TimePerDay) || !std::isfinite(MaxFade)) {
        // Warns once per component, as this is reached every frame.
        if (!warned)
            Log::Warning("DayNight: TimePerDay {} and MaxFade {} cannot run a clock on '{}'; it stays at {}",
                         TimePerDay, MaxFade, name(), Timer);
        warned = true;
        return false;
    }
    const float now = Time::time();
    if (FadeOnTime) {
        // With TimePerDay 120 and MaxFade 24, fade rises by 1/24 every 5 seconds.
        if (now >= timeTemp + TimePerDay / MaxFade) {
            timeTemp = now;
            fade += 1.f / MaxFade;
            if (fade > 1.f) {
                // Both return to 0 together; otherwise Timer would ease backwards through the
                // whole day.
                fade = 0.f;
                Timer = 0.f;
            }
        }
        // Closes a tenth of the remaining gap each frame.
        Timer += (fade - Timer) / 10.f;
    } else if (Timer > 1.f) {
        Timer = 0.f;
    } else {
        // With TimePerDay 60, 15 seconds add 0.25.
        Timer += Time::deltaTime() / TimePerDay;
    }
    return true;
}

void DayNightCycle::ApplyColours() {
    if (DirectionLight && LightRotation) DirectionLight->transform()->SetEulerAngles({Timer * 360.f, 0.f, 0.f});
    // A clock set from the network may hold anything; never colour with NaN.
    const float t = std::isfinite(Timer) ? Timer : 0.f;
    if (SkyColors) {
        // The time of day is the horizontal coordinate, so the texture reads as a strip from the
        // day's start to its end.
        const glm::vec4 sky = SkyColors->GetPixelBilinear(t, 0.f);
        if (RenderSettings::skybox) RenderSettings::skybox->SetColor("_Tint", sky);
        RenderSettings::fogColor = sky;
    }
    if (AmbientColor) RenderSettings::ambientLight = AmbientColor->GetPixelBilinear(t, 0.f);
    if (LightColor && DirectionLight) DirectionLight->color = LightColor->GetPixelBilinear(t, 0.f);
}

void DayNightCycle::Update() {
    // A server or an offline game runs the clock. A pure client leaves Timer alone but still
    // colours from it, as does a frozen cycle.
    const bool decides = Network::isServer() || !Network::isClient();
    if (!Freeze && decides) AdvanceClock();
    ApplyColours();
}

DRAVIK_TYPE(DayNightCycle)

}  // namespace dravik
