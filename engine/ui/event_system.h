// engine/ui/event_system.h
//
// Pointer events for the canvas: the front-most graphic under the pointer
// that is a raycast target and not in a CanvasGroup that blocks raycasts
// receives them, bubbling up to the nearest object whose components handle
// pointer events. Enter and exit, down, up and click (press and release on
// the same object), drag past a threshold (begin, drag, drop on the target
// under the pointer, end), and the wheel.
#pragma once

#include "engine/core/game_object.h"
#include "engine/render/rect.h"

#include <glm/vec2.hpp>

namespace dravik {

class GameObject;
class RectTransform;
class InputField;

struct PointerEventData {
    glm::vec2 position{0.f};       // pixels from the bottom left
    glm::vec2 delta{0.f};
    glm::vec2 pressPosition{0.f};
    glm::vec2 scrollDelta{0.f};
    int button = 0;
    bool dragging = false;
    GameObject* pointerPress = nullptr;  // who took the press
    GameObject* pointerDrag = nullptr;   // who is dragged
    GameObject* pointerEnter = nullptr;  // what the pointer is over
};

// Mixed into a component that wants pointer events; every hook is a no-op.
class PointerEvents {
public:
    virtual ~PointerEvents() = default;
    virtual void OnPointerEnter(PointerEventData&) {}
    virtual void OnPointerExit(PointerEventData&) {}
    virtual void OnPointerDown(PointerEventData&) {}
    virtual void OnPointerUp(PointerEventData&) {}
    virtual void OnPointerClick(PointerEventData&) {}
    virtual void OnBeginDrag(PointerEventData&) {}
    virtual void OnDrag(PointerEventData&) {}
    virtual void OnEndDrag(PointerEventData&) {}
    virtual void OnDrop(PointerEventData&) {}
    virtual void OnScroll(PointerEventData&) {}
};

class EventSystem {
public:
    static inline float pixelDragThreshold = 10.f;

    static void Install();  // runs after the input backends in the Input phase
    // The front-most raycast target under a point, or null.
    static GameObject* Raycast(glm::vec2 screenPoint);
    static bool IsPointerOverGameObject() { return hovered.get() != nullptr; }
    // The focused input field, if any.
    static void Select(InputField* field);
    static InputField* selected();
    static void Reset();

    static void ProcessFrame();

private:
    static inline Ref<GameObject> hovered;
};

class RectTransformUtility {
public:
    // A screen point (bottom left) in the rectangle's own space, from its pivot.
    // False when the rectangle has no size.
    static bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, glm::vec2 screenPoint, glm::vec2& local);
    static bool RectangleContainsScreenPoint(const RectTransform* rect, glm::vec2 screenPoint);
};

}  // namespace dravik
