/*
 * Reads the draw records of the GUI and the canvas to tell which texts are on screen and where a
 * control's centre lies, and turns such positions, texts and keys into scripted input. Lookups
 * walk the records in drawing order and let a later match replace an earlier one, and GUI controls
 * are tried before canvas ones. Clicking, typing and key presses step the frames themselves, so
 * the caller can look at the result as soon as they return.
 */
#include "engine/ui/ui_probe.h"

#include "engine/core/frame.h"
#include "engine/input/scripted_input.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/selectables.h"

#include <charconv>

namespace dravik {

std::vector<std::string> UiProbe::Texts() {
    std::vector<std::string> out;
    for (const GuiRecord& r : GUI::Records())
        if (!r.text.empty()) out.push_back(r.text);
    for (const CanvasRecord& r : CanvasRenderer::Records())
        if (!r.text.empty()) out.push_back(r.text);
    return out;
}

const GuiRecord* UiProbe::Find(std::string_view label) {
    const GuiRecord* best = nullptr;
    // Records are in drawing order by depth, so the last match is the front-most.
    for (const GuiRecord& r : GUI::Records())
        if (r.text == label) best = &r;
    return best;
}

glm::vec2 UiProbe::PointerAt(const GuiRecord& record) {
    const glm::vec2 c = record.rect.center();
    // Record rects count y from the top, the pointer from the bottom: on a screen 600 high, a
    // centre at y 100 becomes 500.
    return {c.x, static_cast<float>(Screen::height()) - c.y};
}

namespace {

// The centre of the front-most drawn canvas control that `matches`.
template <typename Match>
std::optional<glm::vec2> CanvasControl(Match matches) {
    const Selectable* control = nullptr;
    for (const CanvasRecord& c : CanvasRenderer::Records()) {
        if (!c.alive) continue;  // drawn last frame, destroyed since
        // A record belongs to a graphic, which may be a child such as a button's caption, so the
        // search climbs to the control that owns it.
        if (auto* s = c.graphic->gameObject()->GetComponentInParent<Selectable>(); s && matches(c, *s)) control = s;
    }
    const auto* rt = control ? control->gameObject()->GetComponent<RectTransform>() : nullptr;
    if (!rt) return std::nullopt;
    return rt->ScreenRect().center();
}

}  // namespace

std::optional<glm::vec2> UiProbe::Locate(std::string_view label) {
    if (const GuiRecord* r = Find(label)) return PointerAt(*r);
    // A canvas button by the text of its child.
    return CanvasControl([&](const CanvasRecord& c, const Selectable&) { return c.text == label; });
}

std::optional<glm::vec2> UiProbe::LocateObject(std::string_view name) {
    // "Cell#2": the second control of that name in drawing order.
    int wanted = 0;
    // Only a whole positive number after the last '#' is split off. "Cell#0", "Cell#x" and "Cell#"
    // stay whole as names, and wanted is 0, which means the front-most match.
    if (const size_t hash = name.rfind('#'); hash != std::string_view::npos) {
        const std::string_view digits = name.substr(hash + 1);
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), wanted);
        if (ec == std::errc() && end == digits.data() + digits.size() && wanted > 0) name = name.substr(0, hash);
        else wanted = 0;
    }
    const Selectable* last = nullptr;
    int seen = 0;
    return CanvasControl([&](const CanvasRecord&, const Selectable& s) {
        if (s.gameObject()->name != name) return false;
        if (&s != last) last = &s, ++seen;  // a control draws one record per graphic
        // For "Cell#2" the first Cell makes seen 1 and is passed over, the second makes it 2 and
        // matches, and a third makes it 3 and fails. The count relies on the records of one
        // control following each other.
        return wanted == 0 || seen == wanted;
    });
}

bool UiProbe::Shows(std::string_view label) {
    for (const GuiRecord& r : GUI::Records())
        if (r.text == label) return true;
    for (const CanvasRecord& r : CanvasRenderer::Records())
        if (r.text == label) return true;
    return false;
}

void UiProbe::ServeScripts() {
    ScriptedInput::SetScreenReader(&UiProbe::Shows, &UiProbe::Locate, &UiProbe::LocateObject);
}

bool UiProbe::Click(std::string_view label) {
    const auto at = Locate(label);
    if (!at) return false;
    ScriptedInput::MoveTo(*at);
    ScriptedInput::Press(0);
    ScriptedInput::Release(0, 1);
    Frame::Steps(2);
    return true;
}

void UiProbe::Type(std::string_view text) {
    InputEvent e;
    e.type = InputEventType::Text;
    e.text = std::string(text);
    e.position = ScriptedInput::pointer();
    ScriptedInput::Queue(e);
    Frame::Step();
}

void UiProbe::Key(KeyCode key) {
    InputEvent e;
    e.type = InputEventType::KeyDown;
    e.key = key;
    e.position = ScriptedInput::pointer();
    ScriptedInput::Queue(e);
    e.type = InputEventType::KeyUp;
    ScriptedInput::Queue(e);
    Frame::Step();
}

}  // namespace dravik
