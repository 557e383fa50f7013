// engine/input/input.h
//
// What the player pressed this frame: named axes and buttons (mapped in
// content/input.json), keys, mouse buttons, the pointer (pixels from the
// bottom left) and scroll. A backend (SDL or a script) feeds events during
// the Input phase; a press and release in one frame report both Down and Up.
#pragma once

#include "engine/input/key_code.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

enum class InputEventType { KeyDown, KeyUp, MouseDown, MouseUp, MouseMove, Scroll, Text };

struct InputEvent {
    InputEventType type = InputEventType::MouseMove;
    KeyCode key = KeyCode::None;  // keys; Mouse0-2 for buttons
    glm::vec2 position{0.f};      // pointer, pixels from the bottom left
    glm::vec2 delta{0.f};         // motion or scroll
    std::string text;             // typed UTF-8
};

enum class CursorLockMode { None, Locked, Confined };

// The pointer's look and lock. Locked is relative mouse motion: the pointer
// then reads the window centre, so view rays go through the crosshair.
class Cursor {
public:
    static inline bool visible = true;
    static inline CursorLockMode lockState = CursorLockMode::None;
};

class Input {
public:
    static float GetAxis(std::string_view name);     // smoothed
    static float GetAxisRaw(std::string_view name);  // -1, 0, 1 for keys
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);
    static bool GetKey(KeyCode key) { return held.test(Index(key)); }
    static bool GetKeyDown(KeyCode key) { return pressed.test(Index(key)); }
    static bool GetKeyUp(KeyCode key) { return released.test(Index(key)); }
    static bool GetKey(std::string_view name);
    static bool GetKeyDown(std::string_view name);
    static bool GetKeyUp(std::string_view name);
    static bool GetMouseButton(int button) { return GetKey(MouseKey(button)); }
    static bool GetMouseButtonDown(int button) { return GetKeyDown(MouseKey(button)); }
    static bool GetMouseButtonUp(int button) { return GetKeyUp(MouseKey(button)); }
    static glm::vec3 mousePosition();
    static glm::vec2 mouseScrollDelta() { return scroll; }
    static const std::string& inputString() { return typed; }
    static bool anyKey() { return held.any(); }
    static bool anyKeyDown() { return pressed.any(); }

    // Reads the axis and button map; false (and nothing changed) when bad.
    static bool LoadMap(const std::string& path, std::string& error);
    // Installs the Input phase (once) and loads content/input.json.
    static void Install();

    // Backends: the frame's events arrive between BeginFrame and EndFrame.
    static void BeginFrame();
    static void Feed(const InputEvent& e);
    static void EndFrame();
    static const std::vector<InputEvent>& FrameEvents() { return events; }
    // Back to no keys held, pointer at the origin (tests).
    static void Reset();

private:
    static size_t Index(KeyCode k) { return static_cast<size_t>(k); }
    static KeyCode MouseKey(int b) {
        return b >= 0 && b <= 2 ? static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + b) : KeyCode::None;
    }
    static constexpr size_t kKeys = static_cast<size_t>(KeyCode::Count);
    static inline std::bitset<kKeys> held, pressed, released;
    static inline glm::vec2 pointer{0.f}, motion{0.f}, scroll{0.f};
    static inline std::string typed;
    static inline std::vector<InputEvent> events;
};

}  // namespace dravik
