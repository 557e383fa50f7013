// engine/input/touch_input.h
//
// The touch-controls layer the game reads its input through. On a desktop it
// passes keys, buttons and the mouse straight through; its optional on-screen
// stick, worked with the mouse (a finger later), adds to "Horizontal" and
// "Vertical", and a press that lands on the stick is not a pointer press.
// It keeps its own cursor-visibility flag and pointer.
#pragma once

#include "engine/input/input.h"
#include "engine/render/rect.h"

#include <glm/vec2.hpp>

#include <string_view>

namespace dravik {

class TouchInput {
public:
    static inline bool cursorVisible = true;
    static inline bool showStick = false;
    static inline Rect stickArea{40, 40, 200, 200};  // pixels from the bottom left

    static float GetAxis(std::string_view name);
    static float GetAxisRaw(std::string_view name);
    static bool GetButton(std::string_view name) { return Input::GetButton(name); }
    static bool GetButtonDown(std::string_view name) { return Input::GetButtonDown(name); }
    static bool GetButtonUp(std::string_view name) { return Input::GetButtonUp(name); }
    static bool GetKey(KeyCode k) { return Input::GetKey(k); }
    static bool GetKeyDown(KeyCode k) { return Input::GetKeyDown(k); }
    static bool GetKeyUp(KeyCode k) { return Input::GetKeyUp(k); }
    static bool GetMouseButton(int b) { return !onStick && Input::GetMouseButton(b); }
    static bool GetMouseButtonDown(int b) { return !onStick && Input::GetMouseButtonDown(b); }
    static bool GetMouseButtonUp(int b) { return !onStick && Input::GetMouseButtonUp(b); }
    static glm::vec3 mousePosition() { return Input::mousePosition(); }
    // The stick's deflection, each axis -1 to 1.
    static glm::vec2 stick() { return stickValue; }

    static void Install();  // follows the mouse on the stick after the backends, once
    static void Reset();

private:
    static void Update();
    static inline bool onStick = false;
    static inline glm::vec2 stickValue{0.f};
};

}  // namespace dravik
