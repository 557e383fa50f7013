// engine/input/scripted_input.h
//
// The scripted backend: plays key and pointer events at given frames, for
// tests and for `--input-script`. A script is one event per line,
// "FRAME ACTION ARGS", frames counted from the first frame after loading:
//   0 key_down w          (key, key_up take a key name, spaces allowed)
//   3 mouse_move 640 360  (pixels from the bottom left)
//   4 mouse_down 0        (button; at the pointer)   5 mouse_up 0
//   6 click 100 200       (move there, press, release on the next frame)
//   7 scroll -1           8 text hello world        9 quit
// Blank lines and lines starting with "#" are skipped.
#pragma once

#include "engine/input/input.h"

#include <string>

namespace dravik {

class ScriptedInput {
public:
    static void Install();  // the Input hook, once
    // Adds the script's events; false (nothing added) with "file:line: why".
    static bool Load(const std::string& path, std::string& error);
    static bool Parse(const std::string& text, const std::string& name, std::string& error);

    // Delivered in the Input phase `framesFromNow` frames after the next one.
    static void Queue(const InputEvent& e, int framesFromNow = 0);
    static void MoveTo(glm::vec2 position, int framesFromNow = 0);
    static void Press(int button, int framesFromNow = 0);
    static void Release(int button, int framesFromNow = 0);
    static bool idle();   // nothing left to play
    static void Clear();  // drops what is queued (tests)

    static glm::vec2 pointer() { return lastPointer; }

private:
    static inline glm::vec2 lastPointer{0.f};
};

}  // namespace dravik
