/*
 * Turns mouse movement into a local rotation of the object. Start stores the resting orientation;
 * each Update adds input and sway to the target angles, eases the shown angles towards them,
 * clamps both and rebuilds the rotation from the resting one. Stun and Holdbreath only set a
 * value, which later Updates ease away or follow.
 */
#include "environment/mouse_looking.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"
#include "engine/input/input.h"
#include "engine/physics/rigidbody.h"

#include <algorithm>
#include <cmath>

namespace dravik {

void MouseLooking::Reflect(Reflector<MouseLooking>& r) {
    r.Field("sensitivityX", &MouseLooking::sensitivityX);
    r.Field("sensitivityY", &MouseLooking::sensitivityY);
    r.Field("minimumX", &MouseLooking::minimumX);
    r.Field("maximumX", &MouseLooking::maximumX);
    r.Field("minimumY", &MouseLooking::minimumY);
    r.Field("maximumY", &MouseLooking::maximumY);
    r.Field("delayMouse", &MouseLooking::delayMouse);
    r.Field("noiseX", &MouseLooking::noiseX);
    r.Field("noiseY", &MouseLooking::noiseY);
    r.Field("Noise", &MouseLooking::Noise);
    r.Field("breathHolderValtarget", &MouseLooking::breathHolderValtarget);
}

// Folds back a single turn before limiting: with limits of -360 and 360, 370 becomes 10, while 800
// becomes 440 and ends at 360.
float MouseLooking::ClampAngle(float angle, float min, float max) {
    if (angle < -360.f) angle += 360.f;
    if (angle > 360.f) angle -= 360.f;
    return std::clamp(angle, min, max);
}

void MouseLooking::Start() {
    if (auto* body = gameObject()->GetComponent<Rigidbody>()) body->freezeRotation = true;
    originalRotation = transform()->localRotation();
}

void MouseLooking::Update() {
    sensitivityY = sensitivityX;
    // Each frame takes off a twentieth, so a stun of 20 is 19 after one Update.
    stunY += (0.f - stunY) / 20.f;

    if (Noise) {
        const float t = Time::time();
        const float r1 = static_cast<float>(Random::Range(-10, 10));
        const float r2 = static_cast<float>(Random::Range(-10, 10));
        // The random factor is at most 2 in size, so a noiseX of 0.1 pulls the sway towards a
        // value within 0.2 of zero, a hundredth of the way per frame.
        noisedeltaX += (noiseX * std::cos(t) * r1 / 5.f - noisedeltaX) / 100.f;
        noisedeltaY += (noiseY * std::sin(t) * r2 / 5.f - noisedeltaY) / 100.f;
    } else {
        noisedeltaX = noisedeltaY = 0.f;
    }

    rotationXtemp += Input::GetAxis("Mouse X") * sensitivityX + noisedeltaX * breathHolderVal;
    rotationYtemp += Input::GetAxis("Mouse Y") * sensitivityY + noisedeltaY * breathHolderVal;
    // A smoothing divisor under one would overshoot and diverge.
    const float delay = std::max(1.f, delayMouse);
    rotationX += (rotationXtemp - rotationX) / delay;
    rotationY += (rotationYtemp - rotationY) / delay;
    // Target and shown yaw are zeroed together; resetting one alone would make the easing sweep
    // through a whole turn.
    if (rotationX >= 360.f || rotationX <= -360.f) rotationX = rotationXtemp = 0.f;

    rotationX = ClampAngle(rotationX, minimumX, maximumX);
    rotationY = ClampAngle(rotationY, minimumY, maximumY);
    // The target is limited too, or pushing past the stop would store up movement to undo before
    // the view turned back.
    rotationYtemp = ClampAngle(rotationYtemp, minimumY, maximumY);

    const glm::quat yaw = glm::angleAxis(glm::radians(rotationX), glm::vec3(0, 1, 0));
    // The stun is added after the clamp, so a kick may pass maximumY without altering the stored
    // pitch.
    const glm::quat pitch = glm::angleAxis(glm::radians(rotationY + stunY), glm::vec3(-1, 0, 0));
    transform()->SetLocalRotation(originalRotation * yaw * pitch);

    breathHolderVal += (breathHolderValtarget - breathHolderVal) / 10.f;
}

DRAVIK_TYPE(MouseLooking)

}  // namespace dravik
