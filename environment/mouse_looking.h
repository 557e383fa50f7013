// environment/mouse_looking.h
//
// A free-look camera with eased motion, idle sway, a breath hold that calms
// the sway and a pitch kick for stuns.
#pragma once

#include "engine/core/component.h"

#include <glm/gtc/quaternion.hpp>

namespace dravik {

class MouseLooking : public Component {
    DRAVIK_COMPONENT(MouseLooking, Component)
public:
    float sensitivityX = 15.f;
    float sensitivityY = 15.f;
    float minimumX = -360.f, maximumX = 360.f;  // degrees
    float minimumY = -60.f, maximumY = 60.f;    // degrees
    float delayMouse = 3.f;                     // smoothing divisor
    float noiseX = 0.1f, noiseY = 0.1f;         // sway strength
    bool Noise = false;
    float rotationX = 0.f, rotationY = 0.f;          // smoothed yaw and pitch
    float rotationXtemp = 0.f, rotationYtemp = 0.f;  // target yaw and pitch
    glm::quat originalRotation{1.f, 0.f, 0.f, 0.f};
    float noisedeltaX = 0.f, noisedeltaY = 0.f;
    float stunY = 0.f;
    float breathHolderValtarget = 1.f;
    float breathHolderVal = 1.f;

    void Start() override;
    void Update() override;
    static void Reflect(Reflector<MouseLooking>& r);

    void Holdbreath(float val) { breathHolderValtarget = val; }
    void Stun(float val) { stunY = val; }
    static float ClampAngle(float angle, float min, float max);
};

}  // namespace dravik
