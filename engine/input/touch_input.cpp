/*
 * Turns a mouse press inside the stick area into a deflection and adds it to the two movement
 * axes. Update, hooked into the Input phase, sets onStick and stickValue; the axis getters add the
 * deflection and clamp the sum. The header's mouse button getters answer false while onStick
 * holds.
 */
#include "engine/input/touch_input.h"

#include "engine/core/frame.h"

#include <algorithm>
#include <glm/geometric.hpp>

namespace dravik {

float TouchInput::GetAxis(std::string_view name) {
    const float v = Input::GetAxis(name);
    if (name == "Horizontal") return std::clamp(v + stickValue.x, -1.f, 1.f);
    if (name == "Vertical") return std::clamp(v + stickValue.y, -1.f, 1.f);
    return v;
}

float TouchInput::GetAxisRaw(std::string_view name) {
    const float v = Input::GetAxisRaw(name);
    if (name == "Horizontal") return std::clamp(v + stickValue.x, -1.f, 1.f);
    if (name == "Vertical") return std::clamp(v + stickValue.y, -1.f, 1.f);
    return v;
}

void TouchInput::Update() {
    const glm::vec2 p{Input::mousePosition()};
    if (showStick && Input::GetMouseButtonDown(0) && stickArea.Contains(p)) onStick = true;
    if (onStick) {
        // The radius is half the shorter side: in a 200 by 200 area a pointer 50 pixels right of
        // centre gives 0.5, and 150 pixels gives 1.
        const glm::vec2 offset = (p - stickArea.center()) / (0.5f * std::max(1.f, std::min(stickArea.width, stickArea.height)));
        stickValue = glm::length(offset) > 1.f ? glm::normalize(offset) : offset;
    }
    // The release still counts as on the stick this frame, so no click leaks out.
    if (onStick && !Input::GetMouseButton(0) && !Input::GetMouseButtonUp(0)) onStick = false, stickValue = {0, 0};
    if (!showStick) onStick = false, stickValue = {0, 0};
}

void TouchInput::Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    Frame::AddHook(FramePhase::Input, [] { Update(); }, 150);
}

void TouchInput::Reset() {
    cursorVisible = true;
    showStick = false;
    onStick = false;
    stickValue = {0, 0};
}

}  // namespace dravik
