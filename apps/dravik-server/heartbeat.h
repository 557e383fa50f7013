// apps/dravik-server/heartbeat.h
//
// A sign of life for headless runs: logs the frame and the game time every
// IntervalSeconds, so a long unpaced run shows its progress.
#pragma once

#include "engine/core/component.h"

namespace dravik {

class Heartbeat : public Component {
    DRAVIK_COMPONENT(Heartbeat, Component)
public:
    float IntervalSeconds = 1.f;  // game seconds between lines

    void Start() override;
    void OnApplicationQuit() override;
    static void Reflect(Reflector<Heartbeat>& r);

private:
    Routine Beat();
};

}  // namespace dravik
