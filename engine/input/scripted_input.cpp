/*
 * Plays queued input events when their frame comes, through the same Input::Feed that a real
 * backend uses. Parse and the Queue helpers put events with an absolute frame number into one
 * shared list; Deliver, run in the Input phase once Install has hooked it, hands over the due
 * ones. lastPointer follows moves as they are queued, not as they are played, so later calls build
 * on where the pointer will be.
 */
#include "engine/input/scripted_input.h"

#include "engine/core/application.h"
#include "engine/core/file.h"
#include "engine/core/frame.h"
#include "engine/core/time.h"

#include <algorithm>
#include <sstream>

namespace dravik {

namespace {
struct Pending {
    int64_t frame;
    InputEvent event;
    bool quit = false;
};
std::vector<Pending>& Queue() {
    static std::vector<Pending> q;
    return q;
}

void Deliver() {
    auto& q = Queue();
    const int64_t now = Time::frameCount();
    size_t kept = 0;
    for (size_t i = 0; i < q.size(); ++i) {
        // Overdue events are played too, not just those for this very frame. Due events go out in
        // the order they were queued, whatever their frame numbers.
        if (q[i].frame > now) {
            q[kept++] = std::move(q[i]);
            continue;
        }
        if (q[i].quit) Application::Quit();
        else Input::Feed(q[i].event);
    }
    q.resize(kept);
}
}  // namespace

void ScriptedInput::Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    Frame::AddHook(FramePhase::Input, [] { Deliver(); }, 0);
}

// The next frame is the earliest possible: at frame 10, a framesFromNow of 0 gives 11 and 2 gives
// 13, and negative values count as 0.
void ScriptedInput::Queue(const InputEvent& e, int framesFromNow) {
    if (e.type == InputEventType::MouseMove) lastPointer = e.position;
    ::dravik::Queue().push_back({Time::frameCount() + 1 + std::max(0, framesFromNow), e});
}

void ScriptedInput::MoveTo(glm::vec2 p, int framesFromNow) {
    InputEvent e;
    e.type = InputEventType::MouseMove;
    // Must be computed before Queue overwrites lastPointer. A move from (10, 10) to (40, 30) gives
    // (30, 20).
    e.delta = p - lastPointer;
    e.position = p;
    Queue(e, framesFromNow);
}

void ScriptedInput::Press(int button, int framesFromNow) {
    InputEvent e;
    e.type = InputEventType::MouseDown;
    // Out-of-range buttons are clamped, so 7 presses Mouse2.
    e.key = static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + std::clamp(button, 0, 2));
    e.position = lastPointer;
    Queue(e, framesFromNow);
}

void ScriptedInput::Release(int button, int framesFromNow) {
    InputEvent e;
    e.type = InputEventType::MouseUp;
    e.key = static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + std::clamp(button, 0, 2));
    e.position = lastPointer;
    Queue(e, framesFromNow);
}

bool ScriptedInput::idle() { return ::dravik::Queue().empty(); }
void ScriptedInput::Clear() {
    ::dravik::Queue().clear();
    lastPointer = {0.f, 0.f};
}

bool ScriptedInput::Load(const std::string& path, std::string& error) {
    const auto text = File::ReadAll(path, &error);
    if (!text) return error = path + ": " + error, false;
    return Parse(*text, path, error);
}

bool ScriptedInput::Parse(const std::string& text, const std::string& name, std::string& error) {
    // Collected apart from the queue, with at standing in for lastPointer, so a bad line further
    // down leaves both as they were.
    std::vector<Pending> parsed;
    std::istringstream lines(text);
    std::string line;
    glm::vec2 at = lastPointer;
    const int64_t base = Time::frameCount() + 1;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string where = name + ":" + std::to_string(number) + ": ";
        // The whitespace test includes '\r' so that blank lines in files with CRLF endings are
        // skipped too.
        if (line.empty() || line[0] == '#' || line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::istringstream in(line);
        long frame = -1;
        std::string action;
        if (!(in >> frame >> action) || frame < 0) return error = where + "expected \"FRAME ACTION ...\"", false;
        std::string rest;
        std::getline(in >> std::ws, rest);
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ')) rest.pop_back();
        std::istringstream args(rest);
        Pending p{base + frame, {}};
        InputEvent& e = p.event;
        e.position = at;
        auto mouseKey = [&](int b) { return static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + b); };
        if (action == "key_down" || action == "key_up" || action == "key") {
            e.key = KeyFromName(rest);
            if (e.key == KeyCode::None) return error = where + "unknown key '" + rest + "'", false;
            e.type = action == "key_up" ? InputEventType::KeyUp : InputEventType::KeyDown;
            parsed.push_back(p);
            // The release goes in after the press for the same frame, so Feed finds the key held
            // and sets both the pressed and the released bit.
            if (action == "key") e.type = InputEventType::KeyUp, parsed.push_back(p);
            continue;
        }
        if (action == "mouse_move" || action == "click") {
            glm::vec2 to;
            if (!(args >> to.x >> to.y)) return error = where + action + " needs X Y", false;
            // e refers into p and each push_back copies p, so the later edits turn the same object
            // into the next event. A click becomes a move and a press on one frame and a release
            // on the next.
            e.type = InputEventType::MouseMove, e.delta = to - at, e.position = at = to;
            parsed.push_back(p);
            if (action == "click") {
                e.type = InputEventType::MouseDown, e.key = KeyCode::Mouse0, e.delta = {0, 0};
                parsed.push_back(p);
                p.frame += 1, e.type = InputEventType::MouseUp;
                parsed.push_back(p);
            }
        } else if (action == "mouse_down" || action == "mouse_up") {
            int b = -1;
            if (!(args >> b) || b < 0 || b > 2) return error = where + action + " needs a button 0-2", false;
            e.type = action == "mouse_down" ? InputEventType::MouseDown : InputEventType::MouseUp, e.key = mouseKey(b);
            parsed.push_back(p);
        } else if (action == "scroll") {
            if (!(args >> e.delta.y)) return error = where + "scroll needs an amount", false;
            e.type = InputEventType::Scroll;
            parsed.push_back(p);
        } else if (action == "text") {
            e.type = InputEventType::Text, e.text = rest;
            parsed.push_back(p);
        } else if (action == "quit") {
            p.quit = true;
            parsed.push_back(p);
        } else {
            return error = where + "unknown action '" + action + "'", false;
        }
    }
    lastPointer = at;
    // The qualified name is needed: inside this class, plain Queue means the static member that
    // takes an event.
    auto& q = ::dravik::Queue();
    q.insert(q.end(), parsed.begin(), parsed.end());
    return true;
}

}  // namespace dravik
