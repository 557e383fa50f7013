// engine/core/game_object.h
//
// A named object in a scene: tag, layer, active flag, a Transform and the
// components it owns. Objects are made with Create or Instantiate, and go
// with Destroy at the end of the frame.
#pragma once

#include "engine/core/component.h"
#include "engine/core/methods.h"
#include "engine/core/transform.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

class TypeInfo;

class GameObject final : public Object {
public:
    std::string name;
    std::string tag = "Untagged";

    // A new object in the running scene, active, at the origin.
    static GameObject* Create(std::string_view name = "GameObject");

    int layer() const { return layerIndex; }
    void SetLayer(int layer);  // 0-31; others are refused with a log line

    bool activeSelf() const { return selfActive; }
    bool activeInHierarchy() const { return hierarchyActive; }
    void SetActive(bool active);
    // Part of a template (prefab): never active, never updated.
    bool isTemplate() const { return templateFlag; }

    Transform* transform() const { return transformComponent; }

    template <typename T>
    T* AddComponent() {
        return static_cast<T*>(AddComponent(T::StaticType()));
    }
    Component* AddComponent(const TypeInfo& type);

    template <typename T>
    T* GetComponent() const {
        for (const auto& c : components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyPending()) return t;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyPending()) out.push_back(t);
        return out;
    }
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <typename T>
    T* GetComponentInParent() const;
    Component* GetComponent(std::string_view typeName) const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return components; }

    // Calls the method of that name on every component of this object that has
    // one (no receiver is fine). Wrong argument types are refused and logged.
    void SendMessage(std::string_view method) const { Dispatch(method, nullptr, 0); }
    template <typename A>
    void SendMessage(std::string_view method, const A& arg) const {
        const ArgRef ref = ArgRef::Of(arg);
        Dispatch(method, &ref, 1);
    }
    // The same on this object and all its descendants.
    template <typename A>
    void BroadcastMessage(std::string_view method, const A& arg) const;
    void BroadcastMessage(std::string_view method) const;
    // Delivers an already type-erased call; returns how many components ran it.
    int Dispatch(std::string_view method, const ArgRef* args, size_t count) const;

    bool CompareTag(std::string_view t) const { return tag == t; }

    // Look-ups over the running scene (templates are never found).
    static GameObject* Find(std::string_view name);  // active objects only
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

    ~GameObject() override;

private:
    friend class Scene;
    friend class Templates;
    friend class SceneLoader;
    friend class Transform;
    friend class Instantiator;
    GameObject();
    void UpdateActive(bool parentActive);

    std::vector<std::unique_ptr<Component>> components;
    Transform* transformComponent = nullptr;
    int layerIndex = 0;
    bool selfActive = true;
    bool hierarchyActive = false;
    bool templateFlag = false;
    bool inScene = false;   // owned by the running scene (not staged, not a template)
    bool removed = false;   // destroyed; deleted when the scene compacts
    bool dontDestroyOnLoad = false;
};

template <typename T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (includeInactive || activeInHierarchy() || isTemplate())
        if (T* t = GetComponent<T>()) return t;
    for (Transform* child : transform()->children())
        if (T* t = child->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <typename T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (includeInactive || activeInHierarchy() || isTemplate()) out = GetComponents<T>();
    for (Transform* child : transform()->children()) {
        auto more = child->gameObject()->GetComponentsInChildren<T>(includeInactive);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

template <typename T>
T* GameObject::GetComponentInParent() const {
    for (const Transform* t = transform(); t; t = t->parent())
        if (T* c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
}

template <typename A>
void GameObject::BroadcastMessage(std::string_view method, const A& arg) const {
    SendMessage(method, arg);
    for (Transform* child : transform()->children()) child->gameObject()->BroadcastMessage(method, arg);
}

}  // namespace dravik
