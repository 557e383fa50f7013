/*
 * Each frame Update takes the scaled pointer motion from Motion and applies it to the transform in
 * the way the axes field selects. The single-axis modes also record how far their other angle
 * moved in shared statics, which Turning compares with a small threshold. The sensitivity is read
 * from the preference store on use, so a change made in SensitivityRow acts on the next motion
 * without being passed to any component.
 */
#include "building/mouse_look.h"

#include "building/char_control.h"
#include "building/play_state.h"
#include "engine/core/transform.h"
#include "engine/core/fields.h"
#include "engine/core/type_info.h"
#include "engine/input/input.h"
#include "engine/storage/player_prefs.h"
#include "engine/ui/gui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dravik {

DRAVIK_TYPE(MouseLook)

namespace {

// Euler angles come back in [0, 360): a step across 0 is a small change.
float AngleStep(float from, float to) {
    // Adding 540 keeps the fmod argument positive for angles in [0, 360). From 350 to 10 gives 200
    // - 180 = 20, and from 10 to 350 gives 160 - 180 = -20.
    const float d = std::fmod(to - from + 540.f, 360.f) - 180.f;
    // A half turn comes out as -180 and is reported as 180, so the result lies in (-180, 180].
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

float MouseLook::Sensitivity() {
    const float stored = PlayerPrefs::GetFloat(kSensitivityKey, kDefaultSensitivity);
    // Clamping does not remove a NaN, so a stored value that is not finite is replaced by the
    // default first.
    return std::isfinite(stored) ? std::clamp(stored, kMinSensitivity, kMaxSensitivity) : kDefaultSensitivity;
}

void MouseLook::SetSensitivity(float degreesPerPixel) {
    if (!std::isfinite(degreesPerPixel)) return;
    PlayerPrefs::SetFloat(kSensitivityKey, std::clamp(degreesPerPixel, kMinSensitivity, kMaxSensitivity));
    PlayerPrefs::Save();
}

void MouseLook::StepSensitivity(int steps) {
    // Whole steps, so repeated presses land on the same values both ways.
    const float step = std::round(Sensitivity() / kSensitivityStep) + static_cast<float>(steps);
    // From 0.15 one step up is round(3) + 1 = 4, giving 0.2. From 0.05 one step down gives 0,
    // which SetSensitivity clamps back to 0.05.
    SetSensitivity(step * kSensitivityStep);
}

void MouseLook::SensitivityRow(Rect row) {
    if (GUI::Button({row.x, row.y, 50.f, row.height}, "-")) StepSensitivity(-1);
    if (GUI::Button({row.xMax() - 50.f, row.y, 50.f, row.height}, "+")) StepSensitivity(1);
    char text[48];
    std::snprintf(text, sizeof text, "Mouse sensitivity %.2f", Sensitivity());
    GUIStyle centred = GUI::CurrentSkin().label;
    centred.alignment = TextAnchor::MiddleCenter;
    GUI::Label({row.x + 50.f, row.y, row.width - 100.f, row.height}, text, &centred);
}

glm::vec2 MouseLook::Motion() {
    const CharControl* control = CharControl::charControlScript.get();
    if (!control || control->isInvOpened || PlayState::IsPause()) {
        resuming = true;
        return glm::vec2(0.f);
    }
    const glm::vec2 look(Input::GetAxis("Mouse X"), Input::GetAxis("Mouse Y"));
    // This return comes before the resuming test, so still frames leave the flag set until the
    // pointer really moves.
    if (look == glm::vec2(0.f)) return look;  // no store read on a still frame
    if (resuming) {
        resuming = false;
        return glm::vec2(0.f);
    }
    return look * (Sensitivity() / kDefaultSensitivity);
}

void MouseLook::Update() {
    const CharControl* control = CharControl::charControlScript.get();
    // Called before the early return below, because Motion must run while the palette is open to
    // set resuming.
    const glm::vec2 motion = Motion();
    if (!control || control->isInvOpened) return;
    Transform* t = transform();
    switch (axes) {
    case RotationAxes::MouseXAndY: {
        const float yaw = t->localEulerAngles().y + motion.x * sensitivityX;
        // Pitch is accumulated in rotationY and not read back from the transform: an angle of -10
        // would come back as 350 and be clamped to the wrong limit.
        rotationY = std::clamp(rotationY + motion.y * sensitivityY, minimumY, maximumY);
        t->SetLocalEulerAngles({-rotationY, yaw, 0.f});
        break;
    }
    case RotationAxes::MouseX: {
        t->Rotate({0.f, motion.x * sensitivityX, 0.f});
        const float x = t->localEulerAngles().x;
        // lastX and translateX are static, so two components in this mode would overwrite each
        // other's values.
        translateX = AngleStep(lastX, x);
        lastX = x;
        break;
    }
    case RotationAxes::MouseY: {
        rotationY = std::clamp(rotationY + motion.y * sensitivityY, minimumY, maximumY);
        t->SetLocalEulerAngles({-rotationY, t->localEulerAngles().y, 0.f});
        const float y = t->localEulerAngles().y;
        translateY = AngleStep(lastY, y);
        lastY = y;
        break;
    }
    }
}

}  // namespace dravik
