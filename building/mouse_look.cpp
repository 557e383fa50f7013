/*
 * Applies the mouse axes to its own transform according to the chosen mode. The two single-axis
 * modes also store an angle step in the shared values, which Turning compares with a small
 * threshold. Nothing turns without a living CharControl or while its palette is open.
 */
#include "building/mouse_look.h"

#include "building/char_control.h"
#include "engine/core/transform.h"
#include "engine/core/fields.h"
#include "engine/core/type_info.h"
#include "engine/input/input.h"

#include <algorithm>
#include <cmath>

namespace dravik {

DRAVIK_TYPE(MouseLook)

namespace {

// Euler angles come back in [0, 360): a step across 0 is a small change.
float AngleStep(float from, float to) {
    // Adding 540 keeps the fmod argument positive for angles in [0, 360). From 359 to 1: -358 +
    // 540 = 182, less 180 gives a step of 2, not -358.
    const float d = std::fmod(to - from + 540.f, 360.f) - 180.f;
    return d == -180.f ? 180.f : d;
}

}  // namespace

void MouseLook::Reflect(Reflector<MouseLook>& r) {
    r.Field("axes", &MouseLook::axes);
    r.Field("sensitivityX", &MouseLook::sensitivityX);
    r.Field("sensitivityY", &MouseLook::sensitivityY);
    r.Field("minimumX", &MouseLook::minimumX);
    r.Field("maximumX", &MouseLook::maximumX);
    r.Field("minimumY", &MouseLook::minimumY);
    r.Field("maximumY", &MouseLook::maximumY);
}

bool MouseLook::Turning() { return std::abs(translateX) > kStillDegrees || std::abs(translateY) > kStillDegrees; }

void MouseLook::Update() {
    const CharControl* control = CharControl::charControlScript.get();
    if (!control || control->isInvOpened) return;
    Transform* t = transform();
    switch (axes) {
    case RotationAxes::MouseXAndY: {
        const float yaw = t->localEulerAngles().y + Input::GetAxis("Mouse X") * sensitivityX;
        // Pitch is accumulated here instead of read back from the transform: a pitch of -10 would
        // come back as 350 and break the clamp.
        rotationY = std::clamp(rotationY + Input::GetAxis("Mouse Y") * sensitivityY, minimumY, maximumY);
        t->SetLocalEulerAngles({-rotationY, yaw, 0.f});
        break;
    }
    case RotationAxes::MouseX: {
        t->Rotate({0.f, Input::GetAxis("Mouse X") * sensitivityX, 0.f});
        const float x = t->localEulerAngles().x;
        translateX = AngleStep(lastX, x);
        lastX = x;
        break;
    }
    case RotationAxes::MouseY: {
        rotationY = std::clamp(rotationY + Input::GetAxis("Mouse Y") * sensitivityY, minimumY, maximumY);
        t->SetLocalEulerAngles({-rotationY, t->localEulerAngles().y, 0.f});
        const float y = t->localEulerAngles().y;
        translateY = AngleStep(lastY, y);
        lastY = y;
        break;
    }
    }
}

}  // namespace dravik
