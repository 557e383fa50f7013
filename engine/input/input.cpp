/*
 * Turns a frame's input events into held, pressed and released key bits, pointer motion, scroll
 * and text, and answers queries by axis, button or key from them. BeginFrame clears what lasts one
 * frame, Feed applies events in order, and EndFrame then moves the smoothed key axes; Install
 * hooks the two ends around the backends. The axis and button lists come from a JSON map and are
 * swapped in only once the whole map has been read. All of this state is static and has no
 * locking.
 */
#include "engine/input/input.h"

#include "engine/core/application.h"
#include "engine/core/file.h"
#include "engine/core/frame.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/render/screen.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace dravik {

namespace {

enum class AxisSource { Keys, MouseX, MouseY, Scroll };

struct Axis {
    std::string name;
    AxisSource source = AxisSource::Keys;
    std::vector<KeyCode> positive, negative;
    float sensitivity = 3.f, gravity = 3.f;
    bool snap = true;
    float value = 0.f;  // smoothed, keys only
};

struct Button {
    std::string name;
    std::vector<KeyCode> keys;
};

std::vector<Axis>& Axes() {
    static std::vector<Axis> axes;
    return axes;
}
std::vector<Button>& Buttons() {
    static std::vector<Button> buttons;
    return buttons;
}

// Queries tend to repeat every frame, so an unknown name is logged once per kind; the set
// remembers kind and name joined together.
void WarnUnknown(const char* what, std::string_view name) {
    static std::set<std::string> seen;
    if (seen.insert(std::string(what) + std::string(name)).second) Log::Warning("Input: unknown {} '{}'", what, name);
}

// With duplicate names the first entry in the map wins.
const Axis* FindAxis(std::string_view name) {
    for (const Axis& a : Axes())
        if (a.name == name) return &a;
    WarnUnknown("axis", name);
    return nullptr;
}

const Button* FindButton(std::string_view name) {
    for (const Button& b : Buttons())
        if (b.name == name) return &b;
    WarnUnknown("button", name);
    return nullptr;
}

bool ReadKeys(const Json& j, const std::string& where, std::vector<KeyCode>& out, std::string& error) {
    out.clear();
    if (j.is_string()) {
        const KeyCode k = KeyFromName(j.get<std::string>());
        if (k == KeyCode::None) return error = where + ": unknown key '" + j.get<std::string>() + "'", false;
        out.push_back(k);
        return true;
    }
    if (!j.is_array()) return error = where + ": expected a key name or a list of them", false;
    for (const Json& k : j) {
        std::vector<KeyCode> one;
        if (!ReadKeys(k, where, one, error)) return false;
        out.push_back(one[0]);
    }
    return true;
}

// A missing key counts as success and leaves out untouched, which is how the defaults in Axis
// survive.
bool ReadNumber(const Json& o, const char* key, const std::string& where, float& out, std::string& error) {
    if (!o.contains(key)) return true;
    if (!o[key].is_number() || !std::isfinite(o[key].get<double>())) return error = where + "." + key + ": expected a number", false;
    out = o[key].get<float>();
    return true;
}

bool ReadAxis(const Json& a, const std::string& where, Axis& axis, std::string& error) {
    if (!a.is_object() || !a.contains("name") || !a["name"].is_string())
        return error = where + ": expected an object with a \"name\"", false;
    axis.name = a["name"].get<std::string>();
    for (auto it = a.begin(); it != a.end(); ++it) {
        const std::string& key = it.key();
        const std::string at = where + "." + key;
        // These are checked outside the loop; skipping them keeps them from ending up as unknown
        // fields.
        if (key == "name" || key == "sensitivity" || key == "gravity") continue;
        if (key == "positive") {
            if (!ReadKeys(*it, at, axis.positive, error)) return false;
        } else if (key == "negative") {
            if (!ReadKeys(*it, at, axis.negative, error)) return false;
        } else if (key == "snap") {
            if (!it->is_boolean()) return error = at + ": expected true or false", false;
            axis.snap = it->get<bool>();
        } else if (key == "mouse") {
            const std::string m = it->is_string() ? it->get<std::string>() : "";
            if (m == "x") axis.source = AxisSource::MouseX;
            else if (m == "y") axis.source = AxisSource::MouseY;
            else if (m == "scroll") axis.source = AxisSource::Scroll;
            else return error = at + ": expected \"x\", \"y\" or \"scroll\"", false;
        } else {
            return error = at + ": unknown field", false;
        }
    }
    return ReadNumber(a, "sensitivity", where, axis.sensitivity, error) && ReadNumber(a, "gravity", where, axis.gravity, error);
}

}  // namespace

bool Input::LoadMap(const std::string& path, std::string& error) {
    const auto text = File::ReadAll(path, &error);
    if (!text) return error = path + ": " + error, false;
    // With exceptions turned off, bad JSON comes back as a discarded value.
    const Json doc = Json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return error = path + ": not a JSON object", false;
    std::vector<Axis> axes;
    std::vector<Button> buttons;
    const Json none = Json::array();
    const Json& axisList = doc.contains("axes") ? doc["axes"] : none;
    const Json& buttonList = doc.contains("buttons") ? doc["buttons"] : none;
    if (!axisList.is_array() || !buttonList.is_array()) return error = path + ": \"axes\" and \"buttons\" must be lists", false;
    for (size_t i = 0; i < axisList.size(); ++i) {
        Axis axis;
        if (!ReadAxis(axisList[i], path + ": axes[" + std::to_string(i) + "]", axis, error)) return false;
        axes.push_back(std::move(axis));
    }
    for (size_t i = 0; i < buttonList.size(); ++i) {
        const Json& b = buttonList[i];
        const std::string where = path + ": buttons[" + std::to_string(i) + "]";
        if (!b.is_object() || !b.contains("name") || !b["name"].is_string() || !b.contains("keys"))
            return error = where + ": expected {\"name\": ..., \"keys\": [...]}", false;
        Button button{b["name"].get<std::string>(), {}};
        if (!ReadKeys(b["keys"], where + ".keys", button.keys, error)) return false;
        buttons.push_back(std::move(button));
    }
    // Replacing the axes also drops their smoothed values, so key axes start again from 0 after a
    // reload. Pointers from FindAxis and FindButton do not survive this.
    Axes() = std::move(axes);
    Buttons() = std::move(buttons);
    return true;
}

void Input::Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::string error;
    // A failed load is only logged: the hooks go in regardless, so keys and pointer still work
    // without a map.
    if (!LoadMap(File::Join(Application::contentPath(), "input.json"), error)) Log::Error("Input: {}", error);
    // Events arrive from the backends' own Input hooks (order 0); axes settle after them.
    Frame::AddHook(FramePhase::Input, [] { BeginFrame(); }, -100);
    Frame::AddHook(FramePhase::Input, [] { EndFrame(); }, 100);
}

// Leaves held and pointer alone, since they carry over from frame to frame.
void Input::BeginFrame() {
    pressed.reset();
    released.reset();
    motion = {0.f, 0.f};
    scroll = {0.f, 0.f};
    typed.clear();
    events.clear();
}

void Input::Feed(const InputEvent& e) {
    events.push_back(e);
    const size_t k = Index(e.key);
    switch (e.type) {
        case InputEventType::KeyDown:
        case InputEventType::MouseDown:
            if (e.type == InputEventType::MouseDown) pointer = e.position;
            // Only a change from up to down counts as a press, so a repeated KeyDown for a held
            // key does not report Down again.
            if (!held.test(k)) pressed.set(k);
            held.set(k);
            break;
        case InputEventType::KeyUp:
        case InputEventType::MouseUp:
            if (e.type == InputEventType::MouseUp) pointer = e.position;
            if (held.test(k)) released.set(k);
            held.reset(k);
            break;
        case InputEventType::MouseMove:
            pointer = e.position;
            motion += e.delta;
            break;
        case InputEventType::Scroll: scroll += e.delta; break;
        case InputEventType::Text: typed += e.text; break;
    }
    // Unknown key names and out-of-range mouse buttons become KeyCode::None, so its bits must stay
    // clear for those queries to read false and for anyKey to ignore them.
    held.reset(Index(KeyCode::None));
    pressed.reset(Index(KeyCode::None));
    released.reset(Index(KeyCode::None));
}

// Needs the frame's events already fed, as the target comes from the held keys. With sensitivity 3
// and dt 0.1, a held positive key takes the value from 0 to 0.3, 0.6, 0.9 and then 1 by the clamp;
// after release, gravity 3 takes off 0.3 per frame until max stops it at 0.
void Input::EndFrame() {
    const float dt = Time::unscaledDeltaTime();
    for (Axis& a : Axes()) {
        if (a.source != AxisSource::Keys) continue;
        const float target = GetAxisRaw(a.name);
        // Opposite signs give a negative product. At 0.6 with target -1 and a step of 0.3, snap
        // restarts from 0 and the next line gives -0.3; without snap it would give 0.3.
        if (a.snap && target != 0.f && a.value * target < 0.f) a.value = 0.f;
        if (target != 0.f) a.value = std::clamp(a.value + target * a.sensitivity * dt, -1.f, 1.f);
        else if (a.value > 0.f) a.value = std::max(0.f, a.value - a.gravity * dt);
        else a.value = std::min(0.f, a.value + a.gravity * dt);
    }
}

// Keeps the loaded map, so axis and button names still resolve afterwards.
void Input::Reset() {
    held.reset(), pressed.reset(), released.reset();
    pointer = motion = scroll = {0.f, 0.f};
    typed.clear();
    events.clear();
    Cursor::visible = true;
    Cursor::lockState = CursorLockMode::None;
    for (Axis& a : Axes()) a.value = 0.f;
}

// Mouse and scroll axes give the frame's total times sensitivity, neither clamped nor scaled by
// time. Key axes leave sensitivity to EndFrame.
float Input::GetAxisRaw(std::string_view name) {
    const Axis* a = FindAxis(name);
    if (!a) return 0.f;
    switch (a->source) {
        case AxisSource::MouseX: return motion.x * a->sensitivity;
        case AxisSource::MouseY: return motion.y * a->sensitivity;
        case AxisSource::Scroll: return scroll.y * a->sensitivity;
        case AxisSource::Keys: break;
    }
    float v = 0.f;
    // The sum is clamped only at the end, so two held positive keys outweigh one negative key: 2 -
    // 1 = 1, not 0.
    for (KeyCode k : a->positive)
        if (GetKey(k)) v += 1.f;
    for (KeyCode k : a->negative)
        if (GetKey(k)) v -= 1.f;
    return std::clamp(v, -1.f, 1.f);
}

float Input::GetAxis(std::string_view name) {
    const Axis* a = FindAxis(name);
    if (!a) return 0.f;
    // The smoothed value dates from the last EndFrame, so a read before this frame's EndFrame
    // still sees the previous one.
    return a->source == AxisSource::Keys ? a->value : GetAxisRaw(name);
}

bool Input::GetButton(std::string_view name) {
    const Button* b = FindButton(name);
    return b && std::any_of(b->keys.begin(), b->keys.end(), [](KeyCode k) { return GetKey(k); });
}
// Looks at the keys one by one: pressing a second mapped key while the first is held reports Down
// again. In the same way GetButtonUp reports one key's release even if GetButton stays true
// through another.
bool Input::GetButtonDown(std::string_view name) {
    const Button* b = FindButton(name);
    return b && std::any_of(b->keys.begin(), b->keys.end(), [](KeyCode k) { return GetKeyDown(k); });
}
bool Input::GetButtonUp(std::string_view name) {
    const Button* b = FindButton(name);
    return b && std::any_of(b->keys.begin(), b->keys.end(), [](KeyCode k) { return GetKeyUp(k); });
}

static KeyCode NamedKey(std::string_view name) {
    const KeyCode k = KeyFromName(name);
    if (k == KeyCode::None) WarnUnknown("key", name);
    return k;
}
bool Input::GetKey(std::string_view name) { return GetKey(NamedKey(name)); }
bool Input::GetKeyDown(std::string_view name) { return GetKeyDown(NamedKey(name)); }
bool Input::GetKeyUp(std::string_view name) { return GetKeyUp(NamedKey(name)); }

glm::vec3 Input::mousePosition() {
    // Reads the centre in whole pixels, so a width of 1281 gives 640. The stored pointer is not
    // changed and shows again once the lock ends.
    if (Cursor::lockState == CursorLockMode::Locked)
        return {std::floor(Screen::width() * 0.5f), std::floor(Screen::height() * 0.5f), 0.f};
    return {pointer.x, pointer.y, 0.f};
}

}  // namespace dravik
