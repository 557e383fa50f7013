// engine/core/component.h
//
// A behaviour attached to a GameObject. Every hook is a virtual no-op; the
// frame calls them in the order of the frame (see frame.h). Each concrete
// component class says DRAVIK_COMPONENT(Class, Base) in its body and
// DRAVIK_TYPE(Class) or DRAVIK_METHODS(Class, ...) once in its .cpp.
#pragma once

#include "engine/core/object.h"
#include "engine/core/reflection.h"
#include "engine/core/routine.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace dravik {

class GameObject;
class Transform;
class TypeInfo;
class MethodTable;
class Collider;
class Collision;
struct RoutineTask;

class Component : public Object {
public:
    using Super = void;
    Component();
    ~Component() override;

    GameObject* gameObject() const { return owner; }
    Transform* transform() const;
    const std::string& name() const;
    const std::string& tag() const;

    bool enabled() const { return isEnabled; }
    void SetEnabled(bool on);
    // Enabled and its object active in the hierarchy: the hooks run.
    bool isActiveAndEnabled() const;

    virtual const TypeInfo& GetType() const = 0;
    static void Reflect(Reflector<Component>&) {}

    // Lifecycle, in the order the frame calls them.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnGUI() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationQuit() {}
    virtual void OnLevelWasLoaded(int level) {}

    // Physics callbacks (the physics layer calls them after a step).
    virtual void OnTriggerEnter(Collider* other) {}
    virtual void OnTriggerStay(Collider* other) {}
    virtual void OnTriggerExit(Collider* other) {}
    virtual void OnCollisionEnter(const Collision& collision) {}
    virtual void OnCollisionStay(const Collision& collision) {}
    virtual void OnCollisionExit(const Collision& collision) {}
    virtual void OnControllerColliderHit(Collider* hit) {}

    // Routines owned by this component (see routine.h). Start runs the routine
    // up to its first wait and returns its id (0 if it already finished).
    uint64_t StartRoutine(Routine routine) { return Routines::Start(this, std::move(routine)); }
    void StopRoutine(uint64_t id) { Routines::Stop(id); }
    void StopAllRoutines() { Routines::StopAll(this); }

    // Internal state the scene and frame keep.
    struct State {
        bool awoken = false;
        bool started = false;
        bool enabledCalled = false;  // OnEnable ran and OnDisable has not
        bool registered = false;     // in the scene's component list
        bool removed = false;        // taken out of the scene, deleted at the next compaction
    };
    State& state() { return lifecycle; }

private:
    friend class GameObject;
    friend class Scene;
    friend class Instantiator;
    friend class SceneLoader;
    GameObject* owner = nullptr;
    bool isEnabled = true;
    State lifecycle;
};

// The per-frame hooks a class has of its own or from a base between it and
// Component; the frame visits only components that have the hook.
enum FrameHook : uint8_t { kFixedUpdateHook = 1, kUpdateHook = 2, kLateUpdateHook = 4 };

}  // namespace dravik

// In the class body: names the class and its base for reflection and messages.
#define DRAVIK_COMPONENT(Class, Base)                                           \
public:                                                                         \
    using Super = Base;                                                         \
    static const ::dravik::TypeInfo& StaticType();                              \
    const ::dravik::TypeInfo& GetType() const override { return StaticType(); } \
    /* A member's address has the type of the class that declares it: an */  \
    /* inherited empty hook still names Component. In the class, so its */   \
    /* own private override is seen; one a subclass inherits is protected. */ \
    static uint8_t FrameHooks() {                                               \
        using Plain = void (::dravik::Component::*)();                          \
        return (std::is_same_v<decltype(&Class::FixedUpdate), Plain> ? 0 : ::dravik::kFixedUpdateHook) | \
               (std::is_same_v<decltype(&Class::Update), Plain> ? 0 : ::dravik::kUpdateHook) |           \
               (std::is_same_v<decltype(&Class::LateUpdate), Plain> ? 0 : ::dravik::kLateUpdateHook);    \
    }                                                                           \
                                                                                \
private:
