// building/mouse_look.h
//
// Turns the player from the look axes: yaw on the body, pitch on the camera,
// or both on one object. While the palette is open the view stays put. The
// shared translateX / translateY tell the controller whether the view is
// turning, which cancels a long press.
#pragma once

#include "engine/core/component.h"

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

    static void Reflect(Reflector<MouseLook>& r);
    void Update() override;
};

}  // namespace dravik

DRAVIK_ENUM_NAMES(dravik::RotationAxes, "MouseXAndY", "MouseX", "MouseY");
