// engine/core/scene.h
//
// The live objects of the process, in creation order (so every walk over
// them is deterministic), and their destruction at the end of the frame.
#pragma once

#include "engine/core/game_object.h"
#include "engine/core/type_info.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dravik {

class Scene {
public:
    // Destroy takes effect at the end of the frame (after `delay` seconds of
    // game time when given). Destroying an object takes its children with it.
    static void Destroy(Object* target, float delay = 0.f);
    // At once; only for code that owns the moment (loaders, tests).
    static void DestroyImmediate(Object* target);
    // The object (a root) survives level loads.
    static void DontDestroyOnLoad(GameObject* object);

    static const std::vector<std::unique_ptr<GameObject>>& Objects() { return objects; }
    // Every component of the running scene in the order they were added.
    static const std::vector<Component*>& AllComponents() { return components; }

    template <typename T>
    static T* FindObjectOfType() {
        for (Component* c : Candidates<T>())
            if (T* t = Found<T>(c)) return t;
        return nullptr;
    }
    template <typename T>
    static std::vector<T*> FindObjectsOfType() {
        std::vector<T*> out;
        for (Component* c : Candidates<T>())
            if (T* t = Found<T>(c)) out.push_back(t);
        return out;
    }
    // The components of a registered type and its subclasses, in the order
    // they were added. A type gets its list the first time it is asked for
    // and keeps it up to date from then on: a host looking for its players'
    // characters every frame must not walk the world's chunks to do it.
    static const std::vector<Component*>& OfType(const TypeInfo& type);

    // Calls fn(component) for every component whose hooks run now.
    template <typename Fn>
    static void ForEachActive(Fn&& fn) {
        Visit(components, fn);
    }
    // The same over only the components whose class has that per-frame hook
    // (a FrameHook bit): a world of chunks has many components and few of
    // them run every frame.
    template <typename Fn>
    static void ForEachWithHook(FrameHook hook, Fn&& fn) {
        Visit(HookList(hook), fn);
    }
    // Components that have not started, in the order they joined; started
    // and removed ones leave at the next compaction.
    static std::vector<Component*>& Unstarted() { return unstarted; }
    // A component may start now: it joined the scene, or its OnEnable ran.
    // The start pass walks the unstarted list only then: most of a world's
    // unstarted components sit on inactive objects and wait there.
    static void MarkStartable() { startsDue = true; }
    static bool TakeStartsDue() { return std::exchange(startsDue, false); }
    static void NoteStarted() { startedSinceSweep = true; }

    // Frame internals.
    static void ProcessDestroys();     // end of frame: pending and due delayed destroys
    static void DestroyForLevelLoad(); // everything not marked to survive, at once
    static void Clear();               // every object, survivors too (tests, quit)

    // Adds a staged tree (made by the loader or Instantiate) to the scene and
    // activates it: Awake and OnEnable run, parents before children.
    static void AddTree(std::unique_ptr<GameObject> root, std::vector<std::unique_ptr<GameObject>> descendants);
    static void RegisterComponent(Component* c);

    static void NotifyAll(void (Component::*hook)());  // every active component
    static void NotifyLevelLoaded(int level);

private:
    friend class GameObject;
    static void Own(std::unique_ptr<GameObject> object);
    static void MarkForDestroy(Object* target);
    static void DestroyNow(GameObject* object);
    static void Compact();

    // The type is asked of the registry first: a walk over a scene's tens of
    // thousands of components by dynamic_cast costs a string compare each.
    template <typename T>
    static T* Found(Component* c) {
        if (!c) return nullptr;
        T* t = nullptr;
        if constexpr (requires { T::StaticType(); })
            t = c->GetType().IsA(T::StaticType()) ? static_cast<T*>(c) : nullptr;
        else
            t = dynamic_cast<T*>(c);
        return t && c->gameObject()->activeInHierarchy() && !c->IsDestroyPending() ? t : nullptr;
    }
    template <typename Fn>
    static void Visit(const std::vector<Component*>& list, Fn& fn) {
        const size_t count = list.size();  // new ones wait for the next pass
        for (size_t i = 0; i < count; ++i) {
            Component* c = list[i];
            if (c && c->isActiveAndEnabled() && !c->IsDestroyPending()) fn(c);
        }
    }
    static std::vector<Component*>& HookList(FrameHook hook);
    template <typename T>
    static const std::vector<Component*>& Candidates() {
        if constexpr (requires { T::StaticType(); }) return OfType(T::StaticType());
        else return components;
    }

    static inline std::vector<std::unique_ptr<GameObject>> objects;
    static inline std::vector<Component*> components;
    static inline std::vector<Component*> fixedUpdaters, updaters, lateUpdaters, unstarted;
    static inline std::unordered_map<const TypeInfo*, std::vector<Component*>> byType;  // see OfType
    static inline bool compactionDue = false;  // something was removed since the last compaction
    static inline bool startsDue = false;
    static inline bool startedSinceSweep = false;
    struct Delayed {
        Ref<Object> target;
        double when;
    };
    static inline std::vector<Delayed> delayed;
    static inline std::vector<Ref<Object>> pending;
};

// The same calls as free functions, as game code reads them.
inline void Destroy(Object* target, float delay = 0.f) { Scene::Destroy(target, delay); }
inline void DontDestroyOnLoad(GameObject* object) { Scene::DontDestroyOnLoad(object); }

}  // namespace dravik
