/*
 * Plays scripted keyboard, pointer and quit events frame by frame, and can hold later ones back
 * until a text shows, a control stands still, a condition holds or time passes. Parse queues the
 * events ahead of the first step with absolute frames; each step keeps the events written after it
 * and releases them through Finish and Push once it is over. Deliver runs in the Input phase and
 * advances the steps before it empties the queue, so what a step releases at offset 0 arrives in
 * the same frame. The queue, the steps and lastPointer are process-wide, and lastPointer already
 * includes moves that are queued but not delivered.
 */
#include "engine/input/scripted_input.h"

#include "engine/core/application.h"
#include "engine/core/file.h"
#include "engine/core/frame.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/render/screen.h"

#include <algorithm>
#include <deque>
#include <map>
#include <sstream>

namespace dravik {

// The free functions below reach hasFailed and lastPointer through this struct. It sits outside
// the unnamed namespace, so a header can name it.
struct ScriptSteps {
    static void Fail() { ScriptedInput::hasFailed = true; }
    static glm::vec2& Pointer() { return ScriptedInput::lastPointer; }
};

namespace {
struct Pending {
    // Relative while held by a step or by Parse, absolute once in the queue: the base is added
    // exactly once, by Push or at the end of Parse.
    int64_t frame;
    InputEvent event;
    bool quit = false;
};
// Not sorted by frame. Events due in the same frame are fed in the order they were pushed, so a
// move must be pushed ahead of the press that relies on it.
std::vector<Pending>& Queue() {
    static std::vector<Pending> q;
    return q;
}

enum class StepKind { WaitText, ClickText, ClickObject, WaitSeconds, WaitUntil, MoveUntil, Mark };

struct Step {
    StepKind kind = StepKind::Mark;
    int64_t frame = 0;  // after the step before is over
    std::string arg;
    double seconds = 0.0;
    glm::vec2 move{0.f};       // pointer motion per frame while it waits
    std::string where;         // "file:line: " for the failure
    std::vector<Pending> after;  // frames counted from this step's end
    // Negative until the step reaches the front, because only then is the end of the step before
    // it known.
    int64_t due = -1;
    // When the step was first checked, negative before that. Both wait_seconds and the give-up
    // limit count from here, not from when the script was loaded.
    double since = -1.0;
    std::optional<glm::vec2> lastAt;
    int stillFrames = 0;
};

struct Steps {
    std::deque<Step> list;
    int64_t base = 0;  // the frame the last step ended
    ScriptedInput::Shown shown;
    ScriptedInput::Locate byText, byObject;
    std::map<std::string, std::function<bool()>, std::less<>> conditions;
    std::function<void(const std::string&)> mark;
};
Steps& State() {
    static Steps s;
    return s;
}

// A control sliding or fading in would take the press at one place and the
// release at another: it is clicked once it has stood still this long.
constexpr int kStillFrames = 3;

// Takes its own copy, so a caller can go on using its Pending with the frame still relative.
void Push(Pending p, int64_t now) {
    p.frame += now;
    if (p.event.type == InputEventType::MouseMove) {
        // Counted from where the pointer is now: a click by text moved it.
        glm::vec2& pointer = ScriptSteps::Pointer();
        p.event.delta = p.event.position - pointer;
        pointer = p.event.position;
    }
    // Overrides the position noted at parse time, when it was not yet known where a click by text
    // would leave the pointer.
    if (p.event.type == InputEventType::MouseDown || p.event.type == InputEventType::MouseUp)
        p.event.position = ScriptSteps::Pointer();
    Queue().push_back(std::move(p));
}

// More than a test: a click step counts its still frames here and move_until queues motion, so a
// waiting step must be checked once a frame.
bool IsOver(Step& step, double now) {
    Steps& s = State();
    switch (step.kind) {
        // Without a screen reader this never holds, and the step runs into the wait limit.
        case StepKind::WaitText: return s.shown && s.shown(step.arg);
        case StepKind::ClickText:
        case StepKind::ClickObject: {
            const ScriptedInput::Locate& locate = step.kind == StepKind::ClickText ? s.byText : s.byObject;
            const auto at = locate ? locate(step.arg) : std::nullopt;
            // Any change of place, or the control vanishing, starts the count again. Found at one
            // spot in frames 10, 11 and 12, it counts 1, 2, 3 and is clicked in frame 12; if it
            // shifts in frame 12, the click comes in frame 14 at the earliest.
            if (!at || at != step.lastAt) {
                step.lastAt = at;
                step.stillFrames = at ? 1 : 0;
                return false;
            }
            return ++step.stillFrames >= kStillFrames;
        }
        case StepKind::WaitSeconds: return now - step.since >= step.seconds;
        case StepKind::WaitUntil:
        case StepKind::MoveUntil: {
            const auto it = s.conditions.find(step.arg);
            // Looked up on every check, since a condition can be removed after the script was
            // parsed; a missing one counts as not holding.
            if (it != s.conditions.end() && it->second()) return true;
            // Reached only while the condition fails, so no motion is sent in the frame it comes
            // true. Offset 0 lets Deliver feed the motion in this same frame.
            if (step.kind == StepKind::MoveUntil) {
                Pending p{0, {}};
                p.event.type = InputEventType::MouseMove;
                p.event.position = ScriptSteps::Pointer() + step.move;
                Push(p, Time::frameCount());
            }
            return false;
        }
        case StepKind::Mark: return true;
    }
    return true;
}

// Events of the frame the step ended are delivered in that frame.
void Finish(const Step& step, int64_t now) {
    Steps& s = State();
    s.base = now;
    if (step.kind == StepKind::ClickText || step.kind == StepKind::ClickObject) {
        Pending p{0, {}};
        // lastAt has a value here: a click step is over only after the control was found.
        p.event.type = InputEventType::MouseMove, p.event.position = *step.lastAt;
        Push(p, now);
        p.event.type = InputEventType::MouseDown, p.event.key = KeyCode::Mouse0;
        Push(p, now);
        // The release comes one frame after the press. Push added the frame number to its own
        // copy, so 1 here still means one frame from now.
        p.event.type = InputEventType::MouseUp, p.frame = 1;
        Push(p, now);
    } else if (step.kind == StepKind::Mark && s.mark) {
        s.mark(step.arg);
    }
    for (const Pending& p : step.after) Push(p, now);
}

const char* Waiting(StepKind kind) {
    switch (kind) {
        case StepKind::WaitText: return "waiting for the text";
        case StepKind::ClickText:
        case StepKind::ClickObject: return "waiting to click";
        case StepKind::WaitUntil:
        case StepKind::MoveUntil: return "waiting until";
        default: return "waiting";
    }
}

// Runs the steps that are due, in order, until one still waits.
void RunSteps() {
    Steps& s = State();
    const int64_t now = Time::frameCount();
    // Several steps can end in one frame: a mark with frame 0 passes at once and the step behind
    // it is looked at right away.
    while (!s.list.empty()) {
        Step& step = s.list.front();
        // If the step before ended in frame 120 and this line says 30, it is first checked in
        // frame 150.
        if (step.due < 0) step.due = s.base + step.frame;
        if (now < step.due) return;
        const double seconds = Time::realtimeSinceStartup();
        if (step.since < 0.0) step.since = seconds;
        if (!IsOver(step, seconds)) {
            // A wait for seconds is as long as it says; only what may never come has a limit.
            if (step.kind == StepKind::WaitSeconds || seconds - step.since <= ScriptedInput::WaitLimitSeconds) return;
            Log::Error("Input: {}gave up after {:.0f} s {} '{}'", step.where, ScriptedInput::WaitLimitSeconds,
                       Waiting(step.kind), step.arg);
            // The remaining script relied on this step, so none of it is played. `step` refers
            // into the list, so the log line has to come before the clear.
            s.list.clear();
            Queue().clear();
            ScriptSteps::Fail();
            Application::Quit();
            return;
        }
        // Moved out first because pop_front destroys the element, while Finish still needs its
        // position, argument and events.
        Step done = std::move(step);
        s.list.pop_front();
        Finish(done, now);
    }
}

// A locked pointer stays at the window centre and only its motion reaches
// the game; a scripted one must not click where a real one cannot.
InputEvent Pointed(InputEvent e) {
    const bool pointer = e.type == InputEventType::MouseMove || e.type == InputEventType::MouseDown ||
                         e.type == InputEventType::MouseUp;
    if (pointer && Cursor::lockState == CursorLockMode::Locked)
        e.position = {static_cast<float>(Screen::width()) / 2.f, static_cast<float>(Screen::height()) / 2.f};
    return e;
}

void Deliver() {
    RunSteps();
    auto& q = Queue();
    const int64_t now = Time::frameCount();
    // Later events slide down over the delivered ones and keep their order. With frames 5, 7, 5 in
    // frame 5, the 7 moves from index 1 to 0 and the resize leaves one entry.
    size_t kept = 0;
    for (size_t i = 0; i < q.size(); ++i) {
        if (q[i].frame > now) {
            // Not onto itself: a moved-onto string may come out empty.
            if (kept != i) q[kept] = std::move(q[i]);
            ++kept;
            continue;
        }
        if (q[i].quit) Application::Quit();
        else Input::Feed(Pointed(q[i].event));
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

// 0 means the next frame, and negative counts are treated as 0. A move updates lastPointer now
// rather than on delivery, so a Press queued after it lands at the new place.
void ScriptedInput::Queue(const InputEvent& e, int framesFromNow) {
    if (e.type == InputEventType::MouseMove) lastPointer = e.position;
    ::dravik::Queue().push_back({Time::frameCount() + 1 + std::max(0, framesFromNow), e});
}

void ScriptedInput::MoveTo(glm::vec2 p, int framesFromNow) {
    InputEvent e;
    e.type = InputEventType::MouseMove;
    // Must be worked out before Queue, which sets lastPointer to p and would make the delta zero.
    e.delta = p - lastPointer;
    e.position = p;
    Queue(e, framesFromNow);
}

void ScriptedInput::Press(int button, int framesFromNow) {
    InputEvent e;
    e.type = InputEventType::MouseDown;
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

// Steps count too: while one waits, the queue may be empty although its events are still to come.
bool ScriptedInput::idle() { return ::dravik::Queue().empty() && State().list.empty(); }
// The screen reader, conditions and mark handler stay, so another script can be loaded without
// setting them up again.
void ScriptedInput::Clear() {
    ::dravik::Queue().clear();
    State().list.clear();
    lastPointer = {0.f, 0.f};
    hasFailed = false;
}

void ScriptedInput::SetScreenReader(Shown shown, Locate byText, Locate byObject) {
    State().shown = std::move(shown);
    State().byText = std::move(byText);
    State().byObject = std::move(byObject);
}

// An empty function removes the condition. Add conditions before loading a script that names them,
// because parsing refuses unknown names.
void ScriptedInput::AddCondition(const std::string& name, std::function<bool()> holds) {
    if (holds) State().conditions[name] = std::move(holds);
    else State().conditions.erase(name);
}

void ScriptedInput::SetMarkHandler(std::function<void(const std::string& name)> handler) {
    State().mark = std::move(handler);
}

bool ScriptedInput::Load(const std::string& path, std::string& error) {
    const auto text = File::ReadAll(path, &error);
    if (!text) return error = path + ": " + error, false;
    return Parse(*text, path, error);
}

namespace {

// Actions listed here become steps; Parse hands every other word to ReadEvent.
const std::map<std::string_view, StepKind> kStepActions = {
    {"wait_text", StepKind::WaitText},     {"click_text", StepKind::ClickText}, {"click_object", StepKind::ClickObject},
    {"wait_seconds", StepKind::WaitSeconds},
    {"wait_until", StepKind::WaitUntil},   {"move_until", StepKind::MoveUntil}, {"mark", StepKind::Mark}};

// A step line's argument; false with the reason when it is unusable.
bool ReadStep(Step& step, const std::string& rest, std::string& why) {
    step.arg = rest;
    if (step.kind == StepKind::WaitSeconds) {
        std::istringstream in(rest);
        std::string extra;
        // Trailing words are refused: "1.5" is accepted, "1.5 s" is not.
        if (!(in >> step.seconds) || step.seconds < 0.0 || (in >> extra)) return why = "wait_seconds needs seconds", false;
        return true;
    }
    if (step.kind == StepKind::MoveUntil) {
        std::istringstream in(rest);
        std::string extra;
        // The condition name is a single word here, since the motion follows it; wait_until takes
        // the whole rest of the line as the name.
        if (!(in >> step.arg >> step.move.x >> step.move.y) || (in >> extra)) return why = "needs a condition and DX DY", false;
    }
    if (rest.empty()) return why = "needs a text", false;
    // Checked while parsing, so a misspelt name fails at once instead of after the wait limit.
    if ((step.kind == StepKind::WaitUntil || step.kind == StepKind::MoveUntil) && !State().conditions.contains(step.arg))
        return why = "unknown condition '" + step.arg + "'", false;
    return true;
}

}  // namespace

namespace {

// One event line into `into`; false with the reason when it is unusable.
bool ReadEvent(const std::string& action, const std::string& rest, Pending p, glm::vec2& at,
               std::vector<Pending>& into, std::string& why) {
    std::istringstream args(rest);
    InputEvent& e = p.event;
    e.position = at;
    if (action == "key_down" || action == "key_up" || action == "key") {
        e.key = KeyFromName(rest);
        if (e.key == KeyCode::None) return why = "unknown key '" + rest + "'", false;
        e.type = action == "key_up" ? InputEventType::KeyUp : InputEventType::KeyDown;
        into.push_back(p);
        // Down and up share one frame, and Input reports both for it.
        if (action == "key") e.type = InputEventType::KeyUp, into.push_back(p);
    } else if (action == "mouse_move" || action == "click") {
        glm::vec2 to;
        if (!(args >> to.x >> to.y)) return why = action + " needs X Y", false;
        // The delta is taken before `at` moves on: from 100 100, "mouse_move 130 90" gives 30,
        // -10. Behind a step, Push works it out again from the real pointer.
        e.type = InputEventType::MouseMove, e.delta = to - at, e.position = at = to;
        into.push_back(p);
        if (action == "click") {
            e.type = InputEventType::MouseDown, e.key = KeyCode::Mouse0, e.delta = {0, 0};
            into.push_back(p);
            p.frame += 1, e.type = InputEventType::MouseUp;
            into.push_back(p);
        }
    } else if (action == "mouse_down" || action == "mouse_up") {
        int b = -1;
        if (!(args >> b) || b < 0 || b > 2) return why = action + " needs a button 0-2", false;
        e.type = action == "mouse_down" ? InputEventType::MouseDown : InputEventType::MouseUp;
        e.key = static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + b);
        into.push_back(p);
    } else if (action == "scroll") {
        if (!(args >> e.delta.y)) return why = "scroll needs an amount", false;
        e.type = InputEventType::Scroll;
        into.push_back(p);
    } else if (action == "text") {
        // Parse has already cut white space before the text and spaces after it, so typed text
        // cannot begin or end with a space.
        e.type = InputEventType::Text, e.text = rest;
        into.push_back(p);
    } else if (action == "quit") {
        p.quit = true;
        into.push_back(p);
    } else {
        return why = "unknown action '" + action + "'", false;
    }
    return true;
}

}  // namespace

bool ScriptedInput::Parse(const std::string& text, const std::string& name, std::string& error) {
    // Collected apart from the live queue and steps, so an error in a later line leaves both
    // untouched.
    std::vector<Pending> parsed;
    std::deque<Step> steps;
    std::istringstream lines(text);
    std::string line;
    glm::vec2 at = lastPointer, before = lastPointer;  // `before`: where the events ahead of any step leave it
    // Frame 0 of a script is the next frame: parsed in frame 10, a line with frame 5 is due in
    // frame 16.
    const int64_t base = Time::frameCount() + 1;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string where = name + ":" + std::to_string(number) + ": ";
        if (line.empty() || line[0] == '#' || line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::istringstream in(line);
        long frame = -1;
        std::string action;
        if (!(in >> frame >> action) || frame < 0) return error = where + "expected \"FRAME ACTION ...\"", false;
        std::string rest, why;
        std::getline(in >> std::ws, rest);
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ')) rest.pop_back();
        if (const auto step = kStepActions.find(action); step != kStepActions.end()) {
            if (steps.empty()) before = at;
            Step s;
            s.kind = step->second, s.frame = frame, s.where = where;
            if (!ReadStep(s, rest, why)) return error = where + action + ": " + why, false;
            steps.push_back(std::move(s));
        } else if (!ReadEvent(action, rest, Pending{frame, {}}, at, steps.empty() ? parsed : steps.back().after, why)) {
            return error = where + why, false;
        }
    }
    // With steps, only the moves ahead of the first one count now; Push carries the pointer on as
    // the later ones are released.
    lastPointer = steps.empty() ? at : before;
    // Qualified because the member function Queue hides the free function of that name here.
    auto& q = ::dravik::Queue();
    for (Pending& p : parsed) p.frame += base, q.push_back(std::move(p));
    Steps& s = State();
    // If steps from an earlier script are still waiting, the new ones line up behind them and
    // count from the end of the last.
    if (s.list.empty()) s.base = base;
    for (Step& step : steps) s.list.push_back(std::move(step));
    return true;
}

}  // namespace dravik
