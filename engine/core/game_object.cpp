/*
 * Builds scene objects, wakes and silences their components, and delivers messages by name.
 * Whether an object is really active is cached, and recomputed from the parent down whenever a
 * flag changes. A component gets Awake once, on first becoming active, then OnEnable and OnDisable
 * in pairs; one added to an active object goes through the same steps at once. The per-component
 * flags are set before each hook runs, so a hook that re-enters this code does not trigger itself
 * again.
 */
#include "engine/core/game_object.h"

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/type_info.h"

namespace dravik {

// The transform is put in directly, because AddComponent only hands back the existing one. It
// stays at index 0, so popping from the back reaches it last.
GameObject::GameObject() {
    auto t = std::make_unique<Transform>();
    t->owner = this;
    transformComponent = t.get();
    components.push_back(std::move(t));
}

GameObject::~GameObject() {
    // The scene unlinked the hierarchy before deleting; components go in reverse order, the transform last.
    while (!components.empty()) components.pop_back();
}

GameObject* GameObject::Create(std::string_view objectName) {
    // The constructor is private, so make_unique cannot be used here.
    std::unique_ptr<GameObject> object(new GameObject());
    object->name = std::string(objectName);
    GameObject* raw = object.get();
    Scene::AddTree(std::move(object), {});
    return raw;
}

void GameObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        Log::Warning("Core: layer {} on '{}' is outside 0-31; kept {}", layer, name, layerIndex);
        return;
    }
    layerIndex = layer;
}

void GameObject::SetActive(bool active) {
    // Kept even under an inactive parent: SetActive(true) there leaves activeInHierarchy false,
    // and the object wakes when the parent's own update walks down to it.
    selfActive = active;
    const Transform* parent = transformComponent->parent();
    UpdateActive(parent ? parent->gameObject()->activeInHierarchy() : true);
}

void GameObject::UpdateActive(bool parentActive) {
    const bool now = !templateFlag && inScene && !removed && selfActive && parentActive;
    if (now != hierarchyActive) {
        // Stored before the hooks, so a hook that calls SetActive is compared with the new state.
        hierarchyActive = now;
        // Index loops: a hook may add components to this object.
        for (size_t i = 0; i < components.size(); ++i) {
            Component* c = components[i].get();
            Component::State& s = c->state();
            if (now) {
                if (!s.awoken) {
                    s.awoken = true;
                    c->Awake();
                }
                // Reads the member again, not `now`: if Awake switched the object off, OnEnable
                // must not follow.
                if (c->enabled() && !s.enabledCalled && hierarchyActive) {
                    s.enabledCalled = true;
                    Scene::MarkStartable();
                    c->OnEnable();
                }
            } else if (s.enabledCalled) {
                s.enabledCalled = false;
                Routines::StopAll(c);
                c->OnDisable();
            }
        }
    }
    const auto& kids = transformComponent->children();
    // Children are visited even if nothing changed here, and get the member, which a hook above
    // may have altered.
    for (size_t i = 0; i < kids.size(); ++i) kids[i]->gameObject()->UpdateActive(hierarchyActive);
}

Component* GameObject::AddComponent(const TypeInfo& type) {
    if (!type.create) {
        Log::Error("Core: cannot add abstract component type {} to '{}'", type.name, name);
        return nullptr;
    }
    if (&type == &Transform::StaticType()) return transformComponent;
    std::unique_ptr<Component> c(type.create());
    c->owner = this;
    Component* raw = c.get();
    components.push_back(std::move(c));
    if (inScene) Scene::RegisterComponent(raw);
    if (hierarchyActive) {
        raw->state().awoken = true;
        raw->Awake();
        // Awake may have switched the object off and on again, in which case UpdateActive already
        // called OnEnable.
        if (raw->enabled() && hierarchyActive && !raw->state().enabledCalled) {
            raw->state().enabledCalled = true;
            Scene::MarkStartable();
            raw->OnEnable();
        }
    }
    return raw;
}

Component* GameObject::GetComponent(std::string_view typeName) const {
    const TypeInfo* type = Types::Find(typeName);
    if (!type) return nullptr;
    // A base type's name also finds derived components; the earliest added wins.
    for (const auto& c : components)
        if (!c->IsDestroyPending() && c->GetType().IsA(*type)) return c.get();
    return nullptr;
}

// Inactive objects receive messages too. A handler that returns false still counts as run;
// mismatched arguments do not.
int GameObject::Dispatch(std::string_view method, const ArgRef* args, size_t count) const {
    int ran = 0;
    // Index loop: a receiver may add components; the new ones do not get this message.
    const size_t n = components.size();
    for (size_t i = 0; i < n && i < components.size(); ++i) {
        Component* c = components[i].get();
        if (c->IsDestroyPending()) continue;
        const MethodTable* table = c->GetType().methods;
        const MethodEntry* entry = table ? table->Find(method) : nullptr;
        if (!entry) continue;
        // A receiver without parameters takes a message sent with a value.
        const size_t given = entry->params.empty() ? 0 : count;
        const InvokeResult result = entry->Invoke(*c, args, given);
        if (result == InvokeResult::BadArguments) {
            std::string got = "(";
            // The closing bracket comes from the log format: one int gives "(int" here and "(int)"
            // in the line.
            for (size_t a = 0; a < count; ++a) got += (a ? ", " : "") + MethodEntry::TypeName(*args[a].type);
            Log::Error("Core: '{}' on '{}' expects {}, got {})", std::string(method), name, entry->Signature(), got);
            continue;
        }
        ++ran;
    }
    return ran;
}

void GameObject::BroadcastMessage(std::string_view method) const {
    SendMessage(method);
    for (Transform* child : transform()->children()) child->gameObject()->BroadcastMessage(method);
}

GameObject* GameObject::Find(std::string_view objectName) {
    // Objects awaiting destruction are still listed, so they are skipped explicitly; the first
    // match in scene order wins.
    for (const auto& o : Scene::Objects())
        if (o->activeInHierarchy() && !o->IsDestroyPending() && o->name == objectName) return o.get();
    return nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view t) {
    for (const auto& o : Scene::Objects())
        if (o->activeInHierarchy() && !o->IsDestroyPending() && o->tag == t) return o.get();
    return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view t) {
    std::vector<GameObject*> out;
    for (const auto& o : Scene::Objects())
        if (o->activeInHierarchy() && !o->IsDestroyPending() && o->tag == t) out.push_back(o.get());
    return out;
}

}  // namespace dravik
