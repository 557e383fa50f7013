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
// Steps run one after another, each FRAME frames after the one before it
// is over; the events after a step count their frames from its end:
//   0 wait_text Play      (until a control shows exactly this text)
//   0 click_text Play     (waits for the control to stand still, then clicks its centre)
//   0 click_object Name   (the same for a control found by its object's name: a field shows no
//                          label; "Cell#3" is the third control named "Cell" on screen)
//   0 wait_seconds 2.5    (real seconds)
//   0 wait_until NAME     (a condition the program added under that name)
//   0 move_until NAME 0 -3  (moves the pointer by DX DY each frame until the condition holds)
//   0 mark NAME           (hands the name to the program's mark handler)
// A step that waits for the screen or a condition longer than
// WaitLimitSeconds fails the script: the game quits and failed() says so.
// While the cursor is locked the pointer reads the window centre, as a real
// locked pointer does: only its motion counts.
// Blank lines and lines starting with "#" are skipped.
#pragma once

#include "engine/input/input.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dravik {

class ScriptedInput {
public:
    // What is on screen, as the text steps ask it (the GUI layer above
    // answers): whether a text is drawn, and where a control showing it, or
    // a control by its object's name, is (pixels from the bottom left).
    using Shown = std::function<bool(std::string_view text)>;
    using Locate = std::function<std::optional<glm::vec2>(std::string_view text)>;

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
    static void Clear();  // drops what is queued and the failure (tests)

    static void SetScreenReader(Shown shown, Locate byText, Locate byObject);
    // Conditions are looked up when a script is parsed, so add them first;
    // a null one takes the name away.
    static void AddCondition(const std::string& name, std::function<bool()> holds);
    static void SetMarkHandler(std::function<void(const std::string& name)> handler);
    static inline double WaitLimitSeconds = 60.0;
    // A step waited past the limit (logged with its line).
    static bool failed() { return hasFailed; }

    static glm::vec2 pointer() { return lastPointer; }

private:
    static inline glm::vec2 lastPointer{0.f};
    static inline bool hasFailed = false;
    friend struct ScriptSteps;
};

}  // namespace dravik
