/*
 * Runs an immediate-mode GUI: components call the controls from OnGUI, and nothing is kept per
 * control except ids and areas. RunFrame turns the input into events and runs one pass over the
 * components per event, then a last repaint pass that is the only one to draw. A control finds
 * itself again through NextId, so a component has to make the same calls in the same order in each
 * pass. Hits are tested against the areas recorded by the previous repaint. The pressed control,
 * text focus, offset and clip stacks and the quad buffers sit in one State, and Draw sends the
 * sorted quads.
 */
#include "engine/ui/gui.h"

#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/ui/font.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace dravik {

namespace {

struct Interactive {
    Rect area;  // visible part, screen pixels
    int depth, order;
    uint64_t id;
};

// A range of `quads` belonging to one control, so sorting by depth moves ranges and keeps a
// control's quads together.
struct DrawItem {
    int depth, order;
    size_t first, count;
};

// State of the whole GUI. The members ending in Building are filled during a pass and swapped in
// when it is complete, so lookups see a finished set. `offsets` keeps at least the screen origin
// and is one entry longer than `clips`. An id of 0 means no control.
struct State {
    Event current;
    bool repaint = false;
    glm::vec2 pointer{0.f};  // screen GUI pixels
    uint64_t owner = 0;      // front-most control under the pointer for this event
    uint64_t hot = 0;        // pressed and not yet released
    uint64_t keyboard = 0;   // focused text field
    bool focusTaken = false;
    bool mouseHeld = false;  // button 0, as the frame's events go by
    uint64_t component = 0;
    int counter = 0, order = 0;
    std::vector<glm::vec2> offsets{{0.f, 0.f}};
    std::vector<Rect> clips;
    std::string nextName, pendingFocus;
    std::unordered_map<uint64_t, std::string> names, namesBuilding;
    std::vector<Interactive> interactive, interactiveBuilding;
    std::vector<DrawItem> items;
    std::vector<UiQuad> quads, sorted;
    std::vector<GuiRecord> recordsBuilding;
    std::vector<Event> events;
};

State& S() {
    static State s;
    return s;
}

Rect ScreenRect() { return {0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}; }
// In screen pixels and already narrowed by the enclosing groups.
Rect Clip() { return S().clips.empty() ? ScreenRect() : S().clips.back(); }
Rect ToScreen(Rect r) {
    const glm::vec2 o = S().offsets.back();
    return {r.x + o.x, r.y + o.y, r.width, r.height};
}

// Mixes the component's id with a count of its controls so far. A control that appears only in
// some passes shifts the ids of those after it, and a press or focus then lands on another
// control.
uint64_t NextId() {
    State& s = S();
    const uint64_t id = (s.component * 0x9E3779B97F4A7C15ull) ^ static_cast<uint64_t>(++s.counter) * 0xC2B2AE3D27D4EB4Full;
    // A name waits for the next control that takes an id; labels and boxes take none and leave it
    // pending.
    if (!s.nextName.empty()) {
        s.namesBuilding[id] = s.nextName;
        // Completes a FocusControl call made before the named control existed.
        if (s.pendingFocus == s.nextName) s.keyboard = id, s.pendingFocus.clear();
        s.nextName.clear();
    }
    return id;
}

// The greatest depth wins, and within one depth the control drawn last, which matches what is seen
// on top. Disabled controls are recorded too, so they still cover what lies behind them.
uint64_t OwnerAt(glm::vec2 p) {
    const Interactive* best = nullptr;
    for (const Interactive& i : S().interactive)
        if (i.area.Contains(p) && (!best || i.depth > best->depth || (i.depth == best->depth && i.order > best->order))) best = &i;
    return best ? best->id : 0;
}

void AddQuad(const UiQuad& q) { S().quads.push_back(q); }

// BeginItem and EndItem must enclose the AddQuad calls and cannot nest: the count is whatever was
// added since the last begin.
void BeginItem() { S().items.push_back({GUI::depth, S().order, S().quads.size(), 0}); }
void EndItem() { S().items.back().count = S().quads.size() - S().items.back().first; }

void Record(Rect abs, const char* kind, std::string text, glm::vec4 textColor, uint64_t id) {
    State& s = S();
    const Rect clip = Clip().Intersect(abs);
    s.recordsBuilding.push_back({abs, kind, std::move(text), textColor, GUI::depth, Clip(), id, s.order});
    // Stores the clipped area, so the part scrolled out of view cannot be hit. Controls with id 0
    // never catch the pointer.
    if (id) s.interactiveBuilding.push_back({clip, GUI::depth, s.order, id});
    ++s.order;
}

glm::vec4 Mul(glm::vec4 a, glm::vec4 b) { return a * b; }

void DrawBackground(Rect r, const GUIStyle& style, const GUIStyleState& st, Rect clip) {
    const glm::vec4 tint = Mul(GUI::backgroundColor, GUI::color);
    if (!st.background) {
        // A fully transparent background adds no quad.
        if (st.backgroundColor.a > 0.f) AddQuad({r, {0, 0, 1, 1}, Mul(st.backgroundColor, tint), nullptr, clip, 0});
        return;
    }
    // Nine slices: the border keeps its pixels, the middle stretches.
    const Texture2D& t = *st.background;
    const float tw = static_cast<float>(t.width()), th = static_cast<float>(t.height());
    const float l = static_cast<float>(style.border.left), rr = static_cast<float>(style.border.right);
    const float tp = static_cast<float>(style.border.top), b = static_cast<float>(style.border.bottom);
    const float xs[4] = {r.x, r.x + l, r.xMax() - rr, r.xMax()}, ys[4] = {r.y, r.y + tp, r.yMax() - b, r.yMax()};
    // Screen y runs down and v runs up: a top border of 4 in a texture 16 high puts the first cut
    // at v 0.75.
    const float us[4] = {0, l / tw, 1 - rr / tw, 1}, vs[4] = {1, 1 - tp / th, b / th, 0};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const Rect cell{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
            // Skips zero borders, and the middle when the borders take more than the whole
            // rectangle.
            if (cell.width <= 0 || cell.height <= 0) continue;
            AddQuad({cell, {us[i], vs[j + 1], us[i + 1], vs[j]}, tint, &t, clip, 0});
        }
}

// Draws the text and gives its plain form (from the cached layout, so no parse per frame).
glm::vec4 DrawText(Rect r, std::string_view text, const GUIStyle& style, const GUIStyleState& st, Rect clip,
                   bool rich, const std::string** plain) {
    static const std::string none;
    const glm::vec4 color = Mul(Mul(st.textColor, GUI::contentColor), GUI::color);
    *plain = &none;
    if (text.empty()) return color;
    TextSettings ts = style.Text(r.width);
    // The caller's choice replaces the style's, which lets TextField show typed markup literally.
    ts.richText = rich;
    const TextLayout& layout = TextLayouter::Layout(text, ts);
    *plain = &layout.plain;
    const float innerH = r.height - static_cast<float>(style.padding.top + style.padding.bottom);
    const int row = static_cast<int>(style.alignment) / 3;
    // In a control 30 high with 4 of padding above and below, 22 remain; text 17 high then starts
    // floor(2.5) = 2 further down when centred.
    const float dy = row == 0 ? 0.f : row == 1 ? std::floor((innerH - layout.size.y) * 0.5f) : innerH - layout.size.y;
    const glm::vec2 origin{std::floor(r.x + static_cast<float>(style.padding.left)), std::floor(r.y + static_cast<float>(style.padding.top) + dy)};
    // Without style clipping the text may run past its rectangle, up to the edge of the enclosing
    // group.
    const Rect textClip = style.clipping ? clip.Intersect(r) : clip;
    for (const LaidGlyph& g : layout.glyphs) {
        // Markup keeps its own hue but fades with the alpha of the tinted text colour.
        const glm::vec4 c = g.ownColor ? glm::vec4(glm::vec3(g.color), g.color.a * color.a) : color;
        AddQuad({{origin.x + g.rect.x, origin.y + g.rect.y, g.rect.width, g.rect.height}, g.uv, c, g.atlas, textClip, g.shear});
    }
    return color;
}

// Focus outranks the pointer. A pressed control looks active only while the pointer is over it,
// and during a press no other control shows hover.
const GUIStyleState& StateOf(const GUIStyle& style, uint64_t id) {
    const State& s = S();
    if (id && s.keyboard == id) return style.focused;
    if (id && s.hot == id && s.owner == id) return style.active;
    if (id && s.owner == id && s.hot == 0) return style.hover;
    return style.normal;
}

// Draws one styled control and records it; returns nothing, the caller decides the rest.
void Paint(Rect abs, const char* kind, std::string_view text, const GUIStyle& style, uint64_t id, bool rich,
           const TexturePtr& image = nullptr) {
    const GUIStyleState& st = StateOf(style, id);
    const Rect clip = Clip();
    BeginItem();
    DrawBackground(abs, style, st, clip);
    if (image) AddQuad({abs, {0, 0, 1, 1}, Mul(GUI::contentColor, GUI::color), image.get(), clip.Intersect(abs), 0});
    const std::string* plain = nullptr;
    const glm::vec4 textColor = DrawText(abs, text, style, st, clip, rich, &plain);
    EndItem();
    // The plain text points into the layout, so it is copied into the record straight away.
    Record(abs, kind, *plain, textColor, id);
}

// The shared press-and-release logic: true on the release that completes a click.
bool Clickable(uint64_t id) {
    State& s = S();
    Event& e = s.current;
    if (!GUI::enabled) return false;
    // Only the front-most control under the pointer can become hot, so overlapping buttons do not
    // both react.
    if (e.type == EventType::MouseDown && s.owner == id && e.button == 0) {
        s.hot = id;
        e.Use();
    } else if (e.type == EventType::MouseUp && s.hot == id && e.button == 0) {
        s.hot = 0;
        e.Use();
        // Pressing one button and releasing over another clicks neither: the first is no longer
        // the owner and the second was never hot.
        return s.owner == id;
    }
    return false;
}

void RunPass() {
    State& s = S();
    s.namesBuilding.clear();
    // Counts through the whole pass, unlike `counter`, so it also ranks controls of different
    // components.
    s.order = 0;
    Scene::ForEachActive([&](Component* c) {
        // OnGUI waits until the component has started.
        if (!c->state().started) return;
        s.component = c->GetInstanceID();
        // Restarting per component keeps its ids independent of how many controls others draw. The
        // offsets, clips and colours are reset too, so an unclosed group or a leftover tint does
        // not reach the next component.
        s.counter = 0;
        s.offsets.assign(1, {0.f, 0.f});
        s.clips.clear();
        GUI::color = GUI::backgroundColor = GUI::contentColor = glm::vec4(1.f);
        GUI::enabled = true;
        GUI::skin = nullptr;
        GUI::depth = 0;
        c->OnGUI();
    });
    s.names.swap(s.namesBuilding);
}

// Converts the frame's input to GUI events with y running down. `mouseHeld` changes as the events
// go by, so a move after a press in the same frame already counts as a drag.
void BuildEvents() {
    State& s = S();
    s.events.clear();
    const float h = static_cast<float>(Screen::height());
    glm::vec2 pos = s.pointer;  // keys and the wheel happen where the pointer is
    for (const InputEvent& in : Input::FrameEvents()) {
        Event e;
        e.keyCode = in.key;
        e.button = in.key >= KeyCode::Mouse0 && in.key <= KeyCode::Mouse2 ? static_cast<int>(in.key) - static_cast<int>(KeyCode::Mouse0) : 0;
        const bool pointerEvent = in.type == InputEventType::MouseMove || in.type == InputEventType::MouseDown ||
                                  in.type == InputEventType::MouseUp;
        if (pointerEvent) pos = {in.position.x, h - in.position.y};
        e.mousePosition = pos;
        switch (in.type) {
            case InputEventType::MouseMove:
                e.type = s.mouseHeld ? EventType::MouseDrag : EventType::MouseMove;
                e.delta = {in.delta.x, -in.delta.y};
                // Motion between other events is one event.
                if (!s.events.empty() && s.events.back().type == e.type) {
                    s.events.back().mousePosition = e.mousePosition;
                    s.events.back().delta += e.delta;
                    continue;
                }
                break;
            case InputEventType::MouseDown:
                e.type = EventType::MouseDown;
                if (e.button == 0) s.mouseHeld = true;
                break;
            case InputEventType::MouseUp:
                e.type = EventType::MouseUp;
                if (e.button == 0) s.mouseHeld = false;
                break;
            case InputEventType::Scroll: e.type = EventType::ScrollWheel, e.delta = {in.delta.x, -in.delta.y}; break;
            case InputEventType::KeyDown: e.type = EventType::KeyDown; break;
            case InputEventType::KeyUp: e.type = EventType::KeyUp; break;
            case InputEventType::Text:
                // One event per codepoint, with the character set and no key code assigned, so
                // "ab" brings two passes. Keys such as Backspace come separately, as KeyDown
                // events with a key code.
                for (size_t i = 0; i < in.text.size();) {
                    Event t;
                    t.type = EventType::KeyDown;
                    t.character = NextCodepoint(in.text, i);
                    t.mousePosition = pos;
                    s.events.push_back(t);
                }
                continue;
        }
        s.events.push_back(e);
    }
}

// The reverse of NextCodepoint: U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) out += static_cast<char>(0xC0 | (cp >> 6)), out += static_cast<char>(0x80 | (cp & 0x3F));
    else if (cp < 0x10000)
        out += static_cast<char>(0xE0 | (cp >> 12)), out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
            out += static_cast<char>(0x80 | (cp & 0x3F));
    else
        out += static_cast<char>(0xF0 | (cp >> 18)), out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), out += static_cast<char>(0x80 | (cp & 0x3F));
}

// Counts what NextCodepoint yields, so a two-byte letter counts once.
size_t CodepointCount(std::string_view t) {
    size_t n = 0;
    for (size_t i = 0; i < t.size();) NextCodepoint(t, i), ++n;
    return n;
}

}  // namespace

Event& Event::current() { return S().current; }

void GUI::Label(Rect r, std::string_view text, const GUIStyle* style) {
    // Labels have no id and do nothing outside the repaint, so adding one leaves the ids of other
    // controls alone.
    if (!S().repaint) return;
    const GUIStyle& st = style ? *style : CurrentSkin().label;
    Paint(ToScreen(r), "Label", text, st, 0, st.richText);
}

void GUI::Label(Rect r, const TexturePtr& image, const GUIStyle* style) {
    if (!S().repaint || !image) return;
    Paint(ToScreen(r), "Label", "", style ? *style : CurrentSkin().label, 0, false, image);
}

void GUI::Box(Rect r, std::string_view text, const GUIStyle* style) {
    if (!S().repaint) return;
    const GUIStyle& st = style ? *style : CurrentSkin().box;
    Paint(ToScreen(r), "Box", text, st, 0, st.richText);
}

bool GUI::Button(Rect r, std::string_view text, const GUIStyle* style) {
    // Taken in each pass, not just the repaint, so that the count stays the same between them.
    const uint64_t id = NextId();
    const GUIStyle& st = style ? *style : CurrentSkin().button;
    if (S().repaint) Paint(ToScreen(r), "Button", text, st, id, st.richText);
    return Clickable(id);
}

bool GUI::Button(Rect r, const TexturePtr& image, const GUIStyle* style) {
    const uint64_t id = NextId();
    const GUIStyle& st = style ? *style : CurrentSkin().button;
    if (S().repaint) Paint(ToScreen(r), "Button", "", st, id, false, image);
    return Clickable(id);
}

bool GUI::Toggle(Rect r, bool value, std::string_view text, const GUIStyle* style) {
    const uint64_t id = NextId();
    const GUIStyle& st = style ? *style : CurrentSkin().toggle;
    if (S().repaint) {
        const Rect abs = ToScreen(r);
        BeginItem();
        // The box is at most 14 pixels and centred vertically: in a row 20 high it starts 3 down,
        // and the mark inside is 8 x 8.
        const float side = std::min(14.f, abs.height);
        const Rect box{abs.x, abs.y + (abs.height - side) * 0.5f, side, side};
        AddQuad({box, {0, 0, 1, 1}, Mul({0.2f, 0.2f, 0.2f, 1.f}, color), nullptr, Clip(), 0});
        if (value) AddQuad({{box.x + 3, box.y + 3, side - 6, side - 6}, {0, 0, 1, 1}, Mul({0.9f, 0.9f, 0.9f, 1.f}, color), nullptr, Clip(), 0});
        EndItem();
        Paint(abs, "Toggle", text, st, id, st.richText);
    }
    // The toggle stores nothing; the caller must pass the returned value back in on the next call.
    return Clickable(id) ? !value : value;
}

// Keeps only the focus here, not the text. The caller must store the returned string and pass it
// in again, or typed characters are lost.
std::string GUI::TextField(Rect r, std::string_view text, int maxLength, const GUIStyle* style) {
    State& s = S();
    const uint64_t id = NextId();
    const GUIStyle& st = style ? *style : CurrentSkin().textField;
    std::string out(text);
    Event& e = s.current;
    if (enabled && e.type == EventType::MouseDown && s.owner == id) {
        s.keyboard = id;
        // Tells RunFrame that the press landed on a field; otherwise it clears the keyboard focus
        // after the pass.
        s.focusTaken = true;
        e.Use();
    } else if (enabled && e.type == EventType::KeyDown && s.keyboard == id) {
        // Control characters are not inserted.
        if (e.character >= 0x20 && e.character != 0x7F) {
            // The limit counts codepoints, not bytes, and a negative one means no limit. A
            // character over the limit is still used up.
            if (maxLength < 0 || CodepointCount(out) < static_cast<size_t>(maxLength)) AppendUtf8(out, e.character);
            e.Use();
        } else if (e.keyCode == KeyCode::Backspace) {
            while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
            // The loop has removed the continuation bytes, and this takes the lead byte. For C3 A9
            // it drops A9 first and then C3, one whole letter.
            if (!out.empty()) out.pop_back();
            e.Use();
        }
    }
    if (s.repaint) {
        const bool focused = s.keyboard == id;
        // A caret after the text while focused; the text itself is shown as typed.
        Paint(ToScreen(r), "TextField", focused ? out + "|" : out, st, id, false);
        // Paint has just appended this field's record, so back() is the right one. The caret is
        // removed from it and stays only on screen.
        s.recordsBuilding.back().text = out;
    }
    return out;
}

void GUI::DrawTexture(Rect r, const TexturePtr& texture) {
    if (!S().repaint || !texture) return;
    const Rect abs = ToScreen(r);
    BeginItem();
    AddQuad({abs, {0, 0, 1, 1}, color, texture.get(), Clip(), 0});
    EndItem();
    Record(abs, "Texture", texture->name, color, 0);
}

// Draws the frame first so that the contents lie on top, then runs them with the window's corner
// as origin. The contents run in event passes as well, or the controls inside would get no input.
// The id is only handed to the callback, and the rectangle comes back unchanged.
Rect GUI::Window(int id, Rect r, const std::function<void(int)>& contents, std::string_view title, const GUIStyle* style) {
    const GUIStyle& st = style ? *style : CurrentSkin().window;
    if (S().repaint) Paint(ToScreen(r), "Window", title, st, 0, st.richText);
    BeginGroup(r);
    if (contents) contents(id);
    EndGroup();
    return r;
}

// Pushes one clip and one offset and moves the event's mouse position into the group's space. Each
// call needs its EndGroup.
void GUI::BeginGroup(Rect r) {
    State& s = S();
    const Rect abs = ToScreen(r);
    // Intersected with the outer clip, so a nested group cannot draw outside its parent.
    s.clips.push_back(Clip().Intersect(abs));
    s.offsets.push_back(abs.position());
    s.current.mousePosition -= r.position();
}

void GUI::EndGroup() {
    State& s = S();
    if (s.offsets.size() <= 1) return;  // unbalanced: ignore rather than corrupt the stack
    // The difference between the two top offsets is exactly what the matching begin took from the
    // mouse position, so this serves groups and scroll views alike.
    const glm::vec2 back = s.offsets.back() - s.offsets[s.offsets.size() - 2];
    s.offsets.pop_back();
    s.clips.pop_back();
    s.current.mousePosition += back;
}

glm::vec2 GUI::BeginScrollView(Rect position, glm::vec2 scroll, Rect view) {
    State& s = S();
    const Rect abs = ToScreen(position);
    // Content 500 high in a view of 200 scrolls at most 300; content that fits does not scroll.
    const glm::vec2 maxScroll{std::max(0.f, view.width - position.width), std::max(0.f, view.height - position.height)};
    // Tests the screen-space pointer, because the clip is in screen pixels while the event's mouse
    // position is local to the group.
    if (s.current.type == EventType::ScrollWheel && Clip().Intersect(abs).Contains(s.pointer)) {
        scroll += s.current.delta * 20.f;
        s.current.Use();
    }
    // Runs in each pass, so an offset left over from longer content is pulled back. The caller has
    // to keep the returned value.
    scroll = glm::clamp(scroll, glm::vec2(0.f), maxScroll);
    s.clips.push_back(Clip().Intersect(abs));
    s.offsets.push_back(abs.position() - scroll + view.position());
    s.current.mousePosition -= position.position() - scroll + view.position();
    return scroll;
}

void GUI::EndScrollView() { EndGroup(); }

void GUI::SetNextControlName(std::string_view name) { S().nextName = std::string(name); }
void GUI::FocusControl(std::string_view name) {
    State& s = S();
    s.pendingFocus = std::string(name);
    // Searches the names of the last finished pass. A name not found there stays pending until
    // NextId meets it.
    for (const auto& [id, n] : s.names)
        if (n == name) s.keyboard = id, s.pendingFocus.clear();
    // An empty name clears the focus.
    if (name.empty()) s.keyboard = 0;
}
std::string GUI::GetNameOfFocusedControl() {
    const State& s = S();
    const auto it = s.names.find(s.keyboard);
    return s.keyboard && it != s.names.end() ? it->second : "";
}

void GUI::Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    RenderSystem::AddOverlay(20, [](RenderBackend& b) {
        RunFrame();
        Draw(b);
    });
}

// Event passes come first and the repaint last, so the picture shows the state after the frame's
// input.
void GUI::RunFrame() {
    State& s = S();
    BuildEvents();
    s.repaint = false;
    for (const Event& e : s.events) {
        s.current = e;
        // Updated before the pass, since controls compare their id with the owner during it.
        if (e.isMouse()) s.pointer = e.mousePosition, s.owner = OwnerAt(e.mousePosition);
        s.focusTaken = false;
        RunPass();
        // Runs after the pass, because the pressed control needs `hot` to recognise its click.
        if (e.type == EventType::MouseUp) s.hot = 0;  // a release anywhere ends the press
        if (e.type == EventType::MouseDown && !s.focusTaken) s.keyboard = 0;
    }
    s.current = Event{};
    s.current.type = EventType::Repaint;
    s.current.mousePosition = s.pointer;
    // Looked up again because a frame without mouse events has not refreshed it, and the hover
    // look depends on it.
    s.owner = OwnerAt(s.pointer);
    s.repaint = true;
    s.items.clear();
    s.quads.clear();
    s.recordsBuilding.clear();
    s.interactiveBuilding.clear();
    RunPass();
    s.repaint = false;
    // Only now do the new areas replace the old ones; the passes above tested against the previous
    // repaint.
    s.interactive.swap(s.interactiveBuilding);
    records.swap(s.recordsBuilding);
    const auto byDepth = [](const auto& a, const auto& b) { return a.depth < b.depth; };
    // Most frames draw at one depth: then the order as drawn is already right.
    if (!std::is_sorted(records.begin(), records.end(), byDepth)) std::stable_sort(records.begin(), records.end(), byDepth);
    if (std::is_sorted(s.items.begin(), s.items.end(), byDepth)) {
        // Swapping avoids a copy and hands the old buffer back to `quads`, which is cleared before
        // the next repaint.
        s.sorted.swap(s.quads);
        return;
    }
    // Stable, so controls of equal depth keep their drawing order, which OwnerAt also assumes.
    std::stable_sort(s.items.begin(), s.items.end(), byDepth);
    s.sorted.clear();
    for (const DrawItem& it : s.items) s.sorted.insert(s.sorted.end(), s.quads.begin() + static_cast<long>(it.first), s.quads.begin() + static_cast<long>(it.first + it.count));
}

void GUI::Draw(RenderBackend& backend) { backend.DrawUi(S().sorted); }

// Drops focus, press, queued quads and records, and restores the public settings that RunPass
// otherwise resets only per component.
void GUI::Reset() {
    State& s = S();
    s = State{};
    records.clear();
    color = backgroundColor = contentColor = glm::vec4(1.f);
    depth = 0;
    enabled = true;
    skin = nullptr;
}

}  // namespace dravik
