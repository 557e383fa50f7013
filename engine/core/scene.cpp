/*
 * Owns the scene's objects and keeps flat component lists beside them, for frame hooks, waiting
 * starts and look-ups by type. Destruction takes two stages: a request marks its target and queues
 * it, then ProcessDestroys runs the hooks and ends in Compact, which filters the lists and frees
 * the memory. In between, removed objects stay allocated, so the raw pointers in the lists still
 * point at something.
 */
#include "engine/core/scene.h"

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"

#include <algorithm>

namespace dravik {

namespace {

void CollectSubtree(GameObject* root, std::vector<GameObject*>& out) {
    out.push_back(root);
    for (Transform* child : root->transform()->children()) CollectSubtree(child->gameObject(), out);
}

}  // namespace

void Scene::Own(std::unique_ptr<GameObject> object) {
    object->inScene = true;
    for (const auto& c : object->components) RegisterComponent(c.get());
    objects.push_back(std::move(object));
}

void Scene::RegisterComponent(Component* c) {
    if (c->state().registered) return;
    c->state().registered = true;
    components.push_back(c);
    // Only types already asked for through OfType have a list. Walking the base chain puts the
    // component in the list of its own type and of each base that has one.
    if (!byType.empty())
        for (const TypeInfo* t = &c->GetType(); t; t = t->base)
            if (const auto it = byType.find(t); it != byType.end()) it->second.push_back(c);
    const uint8_t hooks = c->GetType().frameHooks;
    for (FrameHook h : {kFixedUpdateHook, kUpdateHook, kLateUpdateHook})
        if (hooks & h) HookList(h).push_back(c);
    if (!c->state().started) {
        unstarted.push_back(c);
        startsDue = true;
    }
}

// The first query for a type scans all components; later ones reuse the list, which
// RegisterComponent extends and Compact trims. The caller gets the live list, so registering a
// matching component while iterating can invalidate iterators.
const std::vector<Component*>& Scene::OfType(const TypeInfo& type) {
    const auto it = byType.find(&type);
    if (it != byType.end()) return it->second;
    std::vector<Component*>& list = byType[&type];
    for (Component* c : components)
        if (c && c->GetType().IsA(type)) list.push_back(c);
    return list;
}

std::vector<Component*>& Scene::HookList(FrameHook hook) {
    return hook == kFixedUpdateHook ? fixedUpdaters : hook == kUpdateHook ? updaters : lateUpdaters;
}

// Activation comes last, once the whole tree is owned and registered. A root without a parent is
// treated as if its parent were active.
void Scene::AddTree(std::unique_ptr<GameObject> root, std::vector<std::unique_ptr<GameObject>> descendants) {
    GameObject* top = root.get();
    Own(std::move(root));
    for (auto& d : descendants) Own(std::move(d));
    const Transform* parent = top->transform()->parent();
    top->UpdateActive(parent ? parent->gameObject()->activeInHierarchy() : true);
}

void Scene::MarkForDestroy(Object* target) {
    if (!target || target->destroyPending) return;
    if (auto* go = dynamic_cast<GameObject*>(target)) {
        if (go->isTemplate()) {
            Log::Warning("Core: '{}' is a template and is not destroyed", go->name);
            return;
        }
        std::vector<GameObject*> subtree;
        CollectSubtree(go, subtree);
        for (GameObject* o : subtree) {
            o->destroyPending = true;
            for (const auto& c : o->components) c->destroyPending = true;
        }
        // Only the top is queued, since DestroyNow collects the subtree again. A later request for
        // a flagged child returns early, so nothing is queued twice.
        pending.emplace_back(go);
        return;
    }
    auto* c = dynamic_cast<Component*>(target);
    if (!c) return;
    if (dynamic_cast<Transform*>(c)) {
        Log::Warning("Core: a Transform goes only with its object ('{}')", c->name());
        return;
    }
    if (c->gameObject() && c->gameObject()->isTemplate()) return;
    c->destroyPending = true;
    pending.emplace_back(c);
}

// Without a positive delay the target is marked now but goes at the next ProcessDestroys. Asked at
// time 10 with a delay of 2.5, it is marked by the first ProcessDestroys at 12.5 or later.
void Scene::Destroy(Object* target, float delay) {
    if (!target) return;
    if (delay > 0.f) {
        delayed.push_back({Ref<Object>(target), Time::timeAsDouble() + delay});
        return;
    }
    MarkForDestroy(target);
}

void Scene::DestroyImmediate(Object* target) {
    if (!target) return;
    // The whole queue is flushed, so other pending targets and delays that are due go as well.
    MarkForDestroy(target);
    ProcessDestroys();
}

void Scene::DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    // The flag goes on the root because DestroyForLevelLoad looks at roots alone; the whole tree
    // is kept.
    object->transform()->root()->gameObject()->dontDestroyOnLoad = true;
}

void Scene::DestroyNow(GameObject* object) {
    std::vector<GameObject*> subtree;
    CollectSubtree(object, subtree);
    // Disable first (a disabled object's hooks no longer run), then OnDestroy.
    for (GameObject* o : subtree) {
        // Set on the whole subtree before any hook runs, so ProcessDestroys skips a descendant, or
        // a component of one, that is also queued.
        o->removed = true;
        o->destroyPending = true;
        for (const auto& c : o->components) c->destroyPending = true;
    }
    compactionDue = true;
    object->UpdateActive(false);
    // The index survives a hook that adds a component to the same object, where an iterator could
    // be invalidated.
    for (GameObject* o : subtree)
        for (size_t i = 0; i < o->components.size(); ++i) {
            Component* c = o->components[i].get();
            Routines::StopAll(c);
            if (c->state().awoken) c->OnDestroy();
        }
    object->transform()->Unlink();
    for (GameObject* o : subtree) o->transform()->Unlink();
}

namespace {
struct RemovedComponent {
    GameObject* owner;
    Component* component;
};
// Components taken off living objects wait here until Compact, which uses the owner pointers
// before it deletes any object.
std::vector<RemovedComponent> removedComponents;
}  // namespace

void Scene::ProcessDestroys() {
    const double now = Time::timeAsDouble();
    for (auto& d : delayed)
        if (d.target && now >= d.when) {
            MarkForDestroy(d.target.get());
            // An empty Ref marks the entry as spent; the erase below also drops entries whose
            // target died before its time.
            d.target = nullptr;
        }
    delayed.erase(std::remove_if(delayed.begin(), delayed.end(), [](const Delayed& d) { return !d.target; }),
                  delayed.end());

    // OnDestroy may destroy more; keep going until nothing is pending.
    while (!pending.empty()) {
        std::vector<Ref<Object>> batch;
        // The swap leaves pending free to grow while the batch is walked; what a hook adds waits
        // for the next turn.
        batch.swap(pending);
        for (auto& ref : batch) {
            Object* target = ref.get();
            if (!target) continue;
            if (auto* go = dynamic_cast<GameObject*>(target)) {
                if (!go->removed) DestroyNow(go);
                continue;
            }
            auto* c = static_cast<Component*>(target);
            GameObject* owner = c->gameObject();
            if (owner->removed) continue;
            if (c->state().enabledCalled) {
                c->state().enabledCalled = false;
                Routines::StopAll(c);
                c->OnDisable();
            }
            // Needed again for a component that was not enabled, and for routines that OnDisable
            // may have started.
            Routines::StopAll(c);
            if (c->state().awoken) c->OnDestroy();
            c->state().removed = true;
            removedComponents.push_back({owner, c});
            compactionDue = true;
        }
    }
    Compact();
}

void Scene::Compact() {
    // Comes before the early return, so started components leave the waiting list even when
    // nothing was destroyed.
    if (startedSinceSweep) {
        startedSinceSweep = false;
        auto started = [](Component* c) { return c->state().started; };
        unstarted.erase(std::remove_if(unstarted.begin(), unstarted.end(), started), unstarted.end());
    }
    if (!compactionDue) return;
    compactionDue = false;

    // Reads both the component and its owner, so every list must be filtered before anything below
    // is freed.
    auto gone = [](Component* c) { return !c || c->gameObject()->removed || c->state().removed; };
    for (auto* list : {&components, &fixedUpdaters, &updaters, &lateUpdaters, &unstarted})
        list->erase(std::remove_if(list->begin(), list->end(), gone), list->end());
    for (auto& [type, list] : byType) std::erase_if(list, gone);
    for (const auto& r : removedComponents) {
        auto& list = r.owner->components;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const std::unique_ptr<Component>& c) { return c.get() == r.component; }),
                   list.end());
    }
    removedComponents.clear();
    // Erase first, then delete: a destructor must not see a half-erased list.
    std::vector<std::unique_ptr<GameObject>> doomed;
    for (auto& o : objects)
        if (o->removed) doomed.push_back(std::move(o));
    // The removed objects were moved out above and left null entries, which this erases.
    objects.erase(std::remove(objects.begin(), objects.end(), nullptr), objects.end());
    doomed.clear();
}

void Scene::DestroyForLevelLoad() {
    // Gathered before any is destroyed, because a hook may add objects and reallocate the vector
    // being walked.
    std::vector<GameObject*> roots;
    for (const auto& o : objects)
        if (!o->removed && !o->transform()->parent() && !o->dontDestroyOnLoad) roots.push_back(o.get());
    for (GameObject* r : roots) DestroyNow(r);
    ProcessDestroys();
    Compact();
}

// Unlike a level load, this also takes the trees kept by DontDestroyOnLoad, and it drops delayed
// requests that are not yet due.
void Scene::Clear() {
    std::vector<GameObject*> roots;
    for (const auto& o : objects)
        if (!o->removed && !o->transform()->parent()) roots.push_back(o.get());
    for (GameObject* r : roots) DestroyNow(r);
    ProcessDestroys();
    Compact();
    delayed.clear();
    pending.clear();
}

void Scene::NotifyAll(void (Component::*hook)()) {
    ForEachActive([hook](Component* c) { (c->*hook)(); });
}

void Scene::NotifyLevelLoaded(int level) {
    ForEachActive([level](Component* c) { c->OnLevelWasLoaded(level); });
}

}  // namespace dravik
