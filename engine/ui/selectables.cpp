/*
 * Turns the pointer calls sent by EventSystem into value changes and events. Button, Toggle and
 * Slider check IsInteractable before they act on the pointer; a changed value is stored first,
 * then reported through a UiEvent, which runs the scene's calls before the code listeners.
 * InputField keeps its text here but its focus in EventSystem, so ending an edit passes through
 * both. ScrollRect has no events and just moves its content within limits.
 */
#include "engine/ui/selectables.h"

#include "engine/core/fields.h"
#include "engine/core/type_info.h"
#include "engine/ui/canvas.h"
#include "engine/ui/font.h"

#include <algorithm>
#include <cmath>

namespace dravik {

DRAVIK_TYPE(Selectable)
DRAVIK_TYPE(Button)
DRAVIK_TYPE(Toggle)
DRAVIK_TYPE(Slider)
DRAVIK_TYPE(InputField)
DRAVIK_TYPE(ScrollRect)

// Scene files write the calls of an event as a list.
template <typename... Args>
struct FieldTraits<UiEvent<Args...>> {
    // Only `calls` goes to and from the scene file; `listeners` are added by code and left alone
    // here.
    static bool Read(const Json& j, UiEvent<Args...>& out, LoadContext& ctx, std::string& error) {
        return FieldTraits<std::vector<UiCall>>::Read(j, out.calls, ctx, error);
    }
    static Json Write(const UiEvent<Args...>& v) { return FieldTraits<std::vector<UiCall>>::Write(v.calls); }
    static void Remap(UiEvent<Args...>& v, const RemapTable& t) { FieldTraits<std::vector<UiCall>>::Remap(v.calls, t); }
};

void UiCall::Reflect(Reflector<UiCall, UiCall>& r) {
    r.Field("target", &UiCall::target).Field("method", &UiCall::method).Field("argument", &UiCall::argument);
}

template <typename... Args>
void UiEvent<Args...>::Invoke(Args... args) {
    for (const UiCall& c : calls) {
        if (!c.target) continue;  // a target that is gone: nothing to call
        // Without an argument of its own a call takes the event's: a field's
        // end of edit hands its text on.
        if (!c.argument.empty()) c.target->SendMessage(c.method, c.argument);
        else if constexpr (sizeof...(Args) == 1) c.target->SendMessage(c.method, args...);
        else c.target->SendMessage(c.method);
    }
    const auto now = listeners;  // a listener may add or remove listeners
    for (const auto& fn : now)
        if (fn) fn(args...);
}
// Invoke's body is in this file alone, so a UiEvent with another argument type needs its own line
// here or its calls fail to link.
template struct UiEvent<>;
template struct UiEvent<bool>;
template struct UiEvent<float>;
template struct UiEvent<std::string>;

void Selectable::Reflect(Reflector<Selectable>& r) { r.Field("interactable", &Selectable::interactable); }
bool Selectable::IsInteractable() const {
    bool groupAllows = true;
    GroupAlpha(gameObject(), nullptr, &groupAllows);
    return interactable && groupAllows && isActiveAndEnabled();
}

void Button::Reflect(Reflector<Button>& r) { r.Field("onClick", &Button::onClick); }
void Button::OnPointerClick(PointerEventData& e) {
    // Interactability is tested at the click, not at the press, so a button disabled in between
    // does not fire.
    if (e.button == 0 && IsInteractable()) onClick.Invoke();
}

void Toggle::Reflect(Reflector<Toggle>& r) {
    r.Field("isOn", &Toggle::isOn).Field("onValueChanged", &Toggle::onValueChanged).Field("graphic", &Toggle::graphic);
}
void Toggle::OnEnable() {
    // Loading fills isOn directly, past SetIsOn, so the mark is matched to it here, without an
    // event.
    if (graphic) graphic->SetActive(isOn);
}
void Toggle::SetIsOn(bool on) {
    if (on == isOn) return;
    isOn = on;
    if (graphic) graphic->SetActive(on);
    onValueChanged.Invoke(on);
}
void Toggle::OnPointerClick(PointerEventData& e) {
    if (e.button == 0 && IsInteractable()) SetIsOn(!isOn);
}

void Slider::Reflect(Reflector<Slider>& r) {
    r.Field("minValue", &Slider::minValue).Field("maxValue", &Slider::maxValue).Field("value", &Slider::value);
    r.Field("wholeNumbers", &Slider::wholeNumbers).Field("onValueChanged", &Slider::onValueChanged);
}
void Slider::SetValue(float v) {
    // A stored NaN would never equal any later value, so the no-change test below could not work;
    // the old value stays instead.
    if (!std::isfinite(v)) return;
    // The bounds are sorted because std::clamp needs low before high; a slider running from 10
    // down to 0 works too.
    v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
    if (wholeNumbers) v = std::round(v);
    if (v == value) return;
    value = v;
    onValueChanged.Invoke(v);
}
void Slider::FromPointer(const PointerEventData& e) {
    auto* rt = gameObject()->GetComponent<RectTransform>();
    if (!rt || !IsInteractable()) return;
    const Rect r = rt->ScreenRect();
    if (r.width <= 0) return;
    // Pointer x 150 on a rectangle starting at 100 and 200 wide is 0.25 of the way; a range of 0
    // to 10 gives 2.5, which wholeNumbers rounds to 3.
    SetValue(minValue + (maxValue - minValue) * std::clamp((e.position.x - r.x) / r.width, 0.f, 1.f));
}

void InputField::Reflect(Reflector<InputField>& r) {
    r.Field("text", &InputField::text).Field("characterLimit", &InputField::characterLimit);
    r.Field("textComponent", &InputField::textComponent);
    r.Field("onValueChanged", &InputField::onValueChanged).Field("onEndEdit", &InputField::onEndEdit);
}
bool InputField::isFocused() const { return EventSystem::selected() == this; }
void InputField::OnPointerClick(PointerEventData&) {
    if (IsInteractable()) EventSystem::Select(this);
}
void InputField::Type(const std::string& utf8) {
    // The limit counts codepoints, not bytes, and includes the text already there: limit 5, text
    // "abc" and typed "defg" give "abcde".
    size_t count = 0;
    for (size_t i = 0; i < text.size();) NextCodepoint(text, i), ++count;
    for (size_t i = 0; i < utf8.size();) {
        const size_t start = i;
        const uint32_t cp = NextCodepoint(utf8, i);
        // Control characters are dropped without using up the limit.
        if (cp < 0x20 || cp == 0x7F) continue;
        if (characterLimit > 0 && count >= static_cast<size_t>(characterLimit)) break;
        text.append(utf8, start, i - start);
        ++count;
    }
    onValueChanged.Invoke(text);
}
// Removes one codepoint, not one byte: for "é" (C3 A9) the loop drops the continuation byte A9 and
// the last pop drops C3. Empty text sends no event.
void InputField::Backspace() {
    if (text.empty()) return;
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty()) text.pop_back();
    onValueChanged.Invoke(text);
}
void InputField::EndEdit() {
    if (isFocused()) EventSystem::Select(nullptr);  // which reports the end of the edit
    else onEndEdit.Invoke(text);
}
void InputField::LateUpdate() {
    // Copied on each update, so text set directly by code shows as well, and a change made to the
    // component itself is overwritten.
    if (textComponent) textComponent->text = text;
}

void ScrollRect::Reflect(Reflector<ScrollRect>& r) {
    r.Field("content", &ScrollRect::content).Field("horizontal", &ScrollRect::horizontal);
    r.Field("vertical", &ScrollRect::vertical).Field("scrollSensitivity", &ScrollRect::scrollSensitivity);
}
void ScrollRect::OnScroll(PointerEventData& e) { Move({-e.scrollDelta.x * scrollSensitivity, -e.scrollDelta.y * scrollSensitivity}); }
void ScrollRect::OnDrag(PointerEventData& e) { Move(e.delta); }
void ScrollRect::Move(glm::vec2 delta) {
    auto* view = gameObject()->GetComponent<RectTransform>();
    if (!content || !view) return;
    glm::vec2 p = content->anchoredPosition;
    if (horizontal) p.x += delta.x;
    if (vertical) p.y += delta.y;
    // Content taller than the view scrolls from its top to its bottom, no further.
    const Rect v = view->ScreenRect(), c = content->ScreenRect();
    const float overY = std::max(0.f, c.height - v.height), overX = std::max(0.f, c.width - v.width);
    // The anchored position at which the content's top left meets the view's. With the content's
    // top 50 above the view's at y 50, start.y is 0; heights of 300 and 100 then allow y from 0 to
    // 200.
    const glm::vec2 start = content->anchoredPosition - glm::vec2(c.x - v.x, c.yMax() - v.yMax());
    p.y = std::clamp(p.y, start.y, start.y + overY);
    // The x range lies below its start, since showing the right end means moving the content left.
    p.x = std::clamp(p.x, start.x - overX, start.x);
    content->anchoredPosition = p;
}

}  // namespace dravik
