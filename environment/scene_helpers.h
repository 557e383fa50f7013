// environment/scene_helpers.h
//
// Housekeeping scripts a scene carries: a key that toggles the walker's
// speed, an object that removes itself after a while, a frame-rate readout
// and a light that dims out.
#pragma once

#include "engine/core/component.h"
#include "engine/physics/character_controller.h"  // the motor holds a Ref to it
#include "engine/physics/walking_motor.h"
#include "engine/render/light.h"
#include "engine/render/rect.h"

namespace dravik {

// R toggles the motor between a sprint (15 m/s, 1.5 m jumps) and a walk (4 m/s, 0.5 m).
class MovementSwitch : public Component {
    DRAVIK_COMPONENT(MovementSwitch, Component)
public:
    Ref<WalkingMotor> motor;
    bool speedOn = false;
    void Update() override;
    void Toggle();
    static void Reflect(Reflector<MovementSwitch>& r);
};

// Lives through level loads for `duration` seconds, then goes (across the
// network, with its buffered calls, when networked).
class DestroyTest : public Component {
    DRAVIK_COMPONENT(DestroyTest, Component)
public:
    float duration = 5.f;  // seconds
    float temp = 0.f;      // when it started
    void Start() override;
    void Update() override;
    static void Reflect(Reflector<DestroyTest>& r);

private:
    bool gone = false;
};

// Whole frames per second, top right, from a smoothed wall-clock frame
// time, in light text on a dark box.
class FrameRateDisplay : public Component {
    DRAVIK_COMPONENT(FrameRateDisplay, Component)
public:
    float deltaTime = 0.f;  // seconds, smoothed
    void Update() override;
    void OnGUI() override;
    // "60 fps"; empty when the smoothed time gives no rate.
    std::string Text() const;

private:
    // The box it draws in: one fiftieth of the screen height tall, plus margin.
    static Rect Area();
    bool warned = false;
};

// Dims a light from 4 to 0 over maxTime seconds.
class FadeLight : public Component {
    DRAVIK_COMPONENT(FadeLight, Component)
public:
    Ref<Light> lightToDim;
    float maxTime = 30.f;  // seconds
    float mEndTime = 0.f;
    float mStartTime = 0.f;
    void Awake() override;
    void Update() override;
    static void Reflect(Reflector<FadeLight>& r);

private:
    bool warned = false;
};

}  // namespace dravik
