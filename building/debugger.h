// building/debugger.h
//
// Keyboard helpers of the sandbox: V saves the world at once, F and T switch
// the flashlight and the torch, the world saves itself every 60 seconds, and
// a box lists the keys.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"

#include <array>

namespace dravik {

class Debugger : public Component {
    DRAVIK_COMPONENT(Debugger, Component)
public:
    Ref<GameObject> Flashlight;
    Ref<GameObject> Torch;
    float saveTimer = kAutosaveSeconds;  // seconds until the next automatic save
    bool ShowGUI = false;

    static constexpr float kAutosaveSeconds = 60.f;
    // The keys as the building scenes handle them: a short click of either
    // button places, holding the left button swings and breaks.
    static constexpr std::array<const char*, 7> kHelpLines = {
        "Click - place block", "Hold LMB - break block", "1-9 - select block", "Esc - block palette",
        "F - toggle flashlight", "T - toggle torch", "V - save world",
    };

    static void Reflect(Reflector<Debugger>& r);
    void Update() override;
    void OnGUI() override;
};

}  // namespace dravik
