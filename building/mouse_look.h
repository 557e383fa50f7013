// building/mouse_look.h
//
// Turns the player from the look axes: yaw on the body, pitch on the camera,
// or both on one object, scaled by the player's mouse sensitivity (kept in
// the preference store). While the palette is open or the game paused the
// view stays put. The shared translateX / translateY tell the controller
// whether the view is turning, which cancels a long press.
#pragma once

#include "engine/core/component.h"
#include "engine/render/rect.h"

#include <glm/vec2.hpp>

namespace dravik {

enum class RotationAxes : int { MouseXAndY = 0, MouseX = 1, MouseY = 2 };

class MouseLook : public Component {
    DRAVIK_COMPONENT(MouseLook, Component)
public:
    // MouseX mode: the change of the local angle about x since the last frame
    // (with lastX that angle); MouseY mode: the same about y. Each measures
    // the axis its mode does not turn, so both stay near 0 while looking.
    static inline float lastX = 0.f, lastY = 0.f, translateX = 0.f, translateY = 0.f;

    RotationAxes axes = RotationAxes::MouseXAndY;
    float sensitivityX = 15.f;
    float sensitivityY = 15.f;
    float minimumX = -360.f;  // no turn is limited by these two
    float maximumX = 360.f;
    float minimumY = -60.f;
    float maximumY = 60.f;
    float rotationY = 0.f;  // accumulated pitch, degrees

    // Below this many degrees a change counts as none.
    static constexpr float kStillDegrees = 1e-3f;
    // Whether the shared values say the view is turning.
    static bool Turning();

    // The player's setting, in degrees of turn per pixel of pointer motion.
    // The scenes' sensitivities are set for the default (1.5 degrees per
    // unit of an axis that gives 0.1 per pixel), and the setting scales them.
    static constexpr const char* kSensitivityKey = "mouse_sensitivity";
    static constexpr float kDefaultSensitivity = 0.15f;
    static constexpr float kMinSensitivity = 0.05f, kMaxSensitivity = 1.f, kSensitivityStep = 0.05f;
    static float Sensitivity();  // stored, or the default; kept within the limits
    static void SetSensitivity(float degreesPerPixel);
    static void StepSensitivity(int steps);  // by kSensitivityStep, within the limits
    // The setting's control for a pause screen: "-", the value, "+".
    static void SensitivityRow(Rect row);

    static void Reflect(Reflector<MouseLook>& r);
    void Update() override;

private:
    // The look axes of this frame, scaled by the setting; zero while the
    // view is held and for the first motion after it is let go.
    glm::vec2 Motion();

    // Motion made while the view was held moved the free pointer (over the
    // palette or the menu); the first motion after it is the pointer's jump
    // back to the crosshair, not a turn of the view.
    bool resuming = false;
};

}  // namespace dravik

DRAVIK_ENUM_NAMES(dravik::RotationAxes, "MouseXAndY", "MouseX", "MouseY");
