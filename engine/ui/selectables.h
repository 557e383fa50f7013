// engine/ui/selectables.h
//
// Canvas controls. Scene files bind their events to methods by name
// ({"target": {"ref": "menu"}, "method": "OnPlay", "argument": "sandbox"}),
// code adds listeners. A control in a CanvasGroup that is not interactable
// ignores the pointer.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/ui/event_system.h"

#include <functional>
#include <string>
#include <vector>

namespace dravik {

class Text;

struct UiCall {
    Ref<GameObject> target;
    std::string method;
    std::string argument;  // sent when not empty; else the event's own value, when it has one
    static void Reflect(Reflector<UiCall, UiCall>& r);
};

// A scene-bound list of calls plus code listeners.
template <typename... Args>
struct UiEvent {
    std::vector<UiCall> calls;
    std::vector<std::function<void(Args...)>> listeners;
    void AddListener(std::function<void(Args...)> fn) { listeners.push_back(std::move(fn)); }
    void RemoveAllListeners() { listeners.clear(); }
    void Invoke(Args... args);
};

class Selectable : public Component, public PointerEvents {
    DRAVIK_COMPONENT(Selectable, Component)
public:
    bool interactable = true;
    bool IsInteractable() const;
    static void Reflect(Reflector<Selectable>& r);
};

class Button final : public Selectable {
    DRAVIK_COMPONENT(Button, Selectable)
public:
    UiEvent<> onClick;
    void OnPointerClick(PointerEventData&) override;
    static void Reflect(Reflector<Button>& r);
};

class Toggle final : public Selectable {
    DRAVIK_COMPONENT(Toggle, Selectable)
public:
    bool isOn = false;
    UiEvent<bool> onValueChanged;
    Ref<GameObject> graphic;  // the mark shown while on; none: the toggle shows no state
    void SetIsOn(bool on);
    void OnEnable() override;
    void OnPointerClick(PointerEventData&) override;
    static void Reflect(Reflector<Toggle>& r);
};

class Slider final : public Selectable {
    DRAVIK_COMPONENT(Slider, Selectable)
public:
    float minValue = 0.f, maxValue = 1.f, value = 0.f;
    bool wholeNumbers = false;
    UiEvent<float> onValueChanged;
    void SetValue(float v);
    void OnPointerDown(PointerEventData& e) override { FromPointer(e); }
    void OnDrag(PointerEventData& e) override { FromPointer(e); }
    static void Reflect(Reflector<Slider>& r);

private:
    void FromPointer(const PointerEventData& e);
};

class InputField final : public Selectable {
    DRAVIK_COMPONENT(InputField, Selectable)
public:
    std::string text;
    int characterLimit = 0;  // codepoints; 0 is no limit
    Ref<Text> textComponent;  // shows the text as typed
    UiEvent<std::string> onValueChanged, onEndEdit;
    bool isFocused() const;
    void OnPointerClick(PointerEventData&) override;
    // Typing while focused (the event system calls these).
    void Type(const std::string& utf8);
    void Backspace();
    void EndEdit();
    void LateUpdate() override;
    static void Reflect(Reflector<InputField>& r);
};

// Clips its children to its rectangle and scrolls `content` with the wheel or a drag.
class ScrollRect final : public Component, public PointerEvents {
    DRAVIK_COMPONENT(ScrollRect, Component)
public:
    Ref<RectTransform> content;
    bool horizontal = false, vertical = true;
    float scrollSensitivity = 20.f;
    void OnScroll(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    static void Reflect(Reflector<ScrollRect>& r);

private:
    void Move(glm::vec2 delta);
};

}  // namespace dravik
