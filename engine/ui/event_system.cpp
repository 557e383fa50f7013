/*
 * Turns the frame's input events into calls on PointerEvents components and on the focused
 * InputField. ProcessFrame takes the events in order; mouse events go to Pointer, which raycasts,
 * updates hover, then runs the press, drag and release steps. One static PointerState, reached
 * through P(), carries press, drag, hover and focus from event to event. Raycast works on what
 * CanvasRenderer has recorded, and HandlerOf climbs from the hit graphic to the object that gets
 * the calls.
 */
#include "engine/ui/event_system.h"

#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/input/input.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/selectables.h"

#include <glm/geometric.hpp>

namespace dravik {

namespace {

// `pressed` is separate from `press` because a press on empty space has no handler, yet still
// holds off other buttons until its release.
struct PointerState {
    PointerEventData data;
    Ref<GameObject> press, drag, enter;
    bool pressed = false;
    Ref<InputField> selected;
};

PointerState& P() {
    static PointerState s;
    return s;
}

// The nearest object, from `go` up, with a component taking pointer events.
GameObject* HandlerOf(GameObject* go) {
    // A disabled handler does not stop the climb, so a parent can take the event instead.
    for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent())
        for (const auto& c : t->gameObject()->Components())
            if (dynamic_cast<PointerEvents*>(c.get()) && c->isActiveAndEnabled()) return t->gameObject();
    return nullptr;
}

// Calls every enabled handler on the object, not just the first, and does nothing for null, so
// callers pass empty refs unchecked.
template <typename Fn>
void Send(GameObject* go, Fn&& fn) {
    if (!go) return;
    for (const auto& c : go->Components())
        if (auto* h = dynamic_cast<PointerEvents*>(c.get()); h && c->isActiveAndEnabled()) fn(*h);
}

void UpdateHover(GameObject* under) {
    PointerState& s = P();
    GameObject* handler = HandlerOf(under);
    // Handlers are compared, not graphics, so moving between two plain children of one button
    // sends no exit or enter.
    if (handler == s.enter.get()) return;
    Send(s.enter.get(), [&](PointerEvents& h) { h.OnPointerExit(s.data); });
    s.enter = handler;
    s.data.pointerEnter = handler;
    Send(handler, [&](PointerEvents& h) { h.OnPointerEnter(s.data); });
}

void Pointer(const InputEvent& e) {
    PointerState& s = P();
    s.data.delta = e.position - s.data.position;
    s.data.position = e.position;
    GameObject* under = EventSystem::Raycast(e.position);
    UpdateHover(under);
    if (e.type == InputEventType::MouseMove) {
        if (!s.pressed || !s.drag) return;
        // Distance is measured from the press point, not per move: with a threshold of 10, an
        // offset of (6, 8) has length 10 and starts the drag. The same event then sends OnDrag
        // too.
        if (!s.data.dragging && glm::length(e.position - s.data.pressPosition) >= EventSystem::pixelDragThreshold) {
            s.data.dragging = true;
            Send(s.drag.get(), [&](PointerEvents& h) { h.OnBeginDrag(s.data); });
        }
        if (s.data.dragging) Send(s.drag.get(), [&](PointerEvents& h) { h.OnDrag(s.data); });
        return;
    }
    const int button = static_cast<int>(e.key) - static_cast<int>(KeyCode::Mouse0);
    if (e.type == InputEventType::MouseDown) {
        if (s.pressed) return;  // one press at a time
        s.pressed = true;
        s.data.button = button;
        s.data.pressPosition = e.position;
        s.data.dragging = false;
        s.press = HandlerOf(under);
        s.drag = s.press;
        s.data.pointerPress = s.press.get();
        s.data.pointerDrag = s.drag.get();
        if (!s.press) EventSystem::Select(nullptr);
        Send(s.press.get(), [&](PointerEvents& h) { h.OnPointerDown(s.data); });
        return;
    }
    if (!s.pressed || button != s.data.button) return;
    Send(s.press.get(), [&](PointerEvents& h) { h.OnPointerUp(s.data); });
    GameObject* release = HandlerOf(under);
    // A press that became a drag ends without a click, even over the object it began on.
    if (s.data.dragging) {
        Send(release, [&](PointerEvents& h) { h.OnDrop(s.data); });
        Send(s.drag.get(), [&](PointerEvents& h) { h.OnEndDrag(s.data); });
    } else if (release && release == s.press.get()) {
        Send(release, [&](PointerEvents& h) { h.OnPointerClick(s.data); });
    }
    // Cleared after the sends, so the handlers above can still read pointerPress and dragging.
    s.pressed = false;
    s.data.dragging = false;
    s.press = nullptr, s.drag = nullptr;
    s.data.pointerPress = s.data.pointerDrag = nullptr;
}

}  // namespace

GameObject* EventSystem::Raycast(glm::vec2 p) {
    // Screen points count y from the bottom, records from the top: at height 600, y 550 becomes
    // 50.
    const glm::vec2 topLeft{p.x, static_cast<float>(Screen::height()) - p.y};
    const auto& records = CanvasRenderer::Records();
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (!it->alive || !it->graphic->raycastTarget || !it->rect.Contains(topLeft) || !it->clip.Contains(topLeft)) continue;
        GameObject* go = it->graphic->gameObject();
        bool blocks = true;
        GroupAlpha(go, &blocks);
        if (blocks && go->activeInHierarchy()) return go;
    }
    return nullptr;
}

void EventSystem::Select(InputField* field) {
    PointerState& s = P();
    InputField* old = s.selected.get();
    // Stored before the callback, so a listener that reads or changes the focus works on the new
    // state. Selecting the same field again reports nothing.
    s.selected = field;
    if (old && old != field) old->onEndEdit.Invoke(old->text);
}

InputField* EventSystem::selected() { return P().selected.get(); }

void EventSystem::Reset() {
    // Drops the state without sending exit, up or onEndEdit.
    P() = PointerState{};
    hovered = nullptr;
}

void EventSystem::ProcessFrame() {
    PointerState& s = P();
    for (const InputEvent& e : Input::FrameEvents()) {
        switch (e.type) {
            case InputEventType::MouseMove:
            case InputEventType::MouseDown:
            case InputEventType::MouseUp: Pointer(e); break;
            case InputEventType::Scroll:
                s.data.scrollDelta = e.delta;
                Send(HandlerOf(Raycast(s.data.position)), [&](PointerEvents& h) { h.OnScroll(s.data); });
                break;
            case InputEventType::Text:
                // Focus is read afresh for each event, so text that follows a click in the same
                // frame reaches the newly selected field.
                if (InputField* f = s.selected.get()) f->Type(e.text);
                break;
            case InputEventType::KeyDown:
                if (InputField* f = s.selected.get()) {
                    if (e.key == KeyCode::Backspace) f->Backspace();
                    else if (e.key == KeyCode::Return) f->EndEdit();
                }
                break;
            case InputEventType::KeyUp: break;
        }
    }
    hovered = s.enter;
}

void EventSystem::Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    Frame::AddHook(FramePhase::Input, [] { ProcessFrame(); }, 200);
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform* rt, glm::vec2 p, glm::vec2& local) {
    if (!rt) return false;
    const Rect r = rt->ScreenRect();
    if (r.width <= 0 || r.height <= 0) return false;
    // For a rectangle at (100, 100), 200 by 50, with pivot (0.5, 0.5), the pivot lies at (200,
    // 125), so point (210, 125) gives (10, 0).
    local = p - (r.position() + r.size() * rt->pivot);
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform* rt, glm::vec2 p) {
    return rt && rt->ScreenRect().Contains(p);
}

}  // namespace dravik
