// engine/core/templates.h
//
// Templates (prefabs): live, inactive object trees, loaded once from
// content/prefabs/ or content/blocks/ and kept. Instantiate deep-clones one;
// code may change a template at run time and later copies carry the change.
#pragma once

#include "engine/core/game_object.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

class Templates {
public:
    // "zombie" is content/prefabs/zombie.json, else content/blocks/zombie.json;
    // "blocks/block_2" names the folder. Loaded on first use; a missing or bad
    // file logs once and gives null. Names with "..", a leading "/" or other
    // than letters, digits, "_", "-", "/", "." and spaces are refused.
    static GameObject* Find(std::string_view name);
    // Only what is already loaded or made (names from the network).
    static GameObject* FindLoaded(std::string_view name);

    // A template made in code, under `name` (replacing any earlier one).
    static GameObject* Create(std::string_view name);
    static GameObject* CreateChild(GameObject* parent, std::string_view name);

    static std::vector<std::string> LoadedNames();
    static void Clear();  // forgets every template (tests)

    static bool IsValidName(std::string_view name);

private:
    friend class SceneLoader;
    friend class Instantiator;
    struct Entry {
        std::string name;
        GameObject* root = nullptr;
        std::vector<std::unique_ptr<GameObject>> objects;  // root first
    };
    static Entry* Load(std::string_view name);
    static void MarkTemplate(GameObject* object);
    static inline std::vector<std::unique_ptr<Entry>> entries;
    static inline std::vector<std::string> failed;
};

// Clones a template (or any object tree) into the running scene. References
// that point inside the cloned tree point at the clone's objects. Awake and
// OnEnable run before it returns.
GameObject* Instantiate(const GameObject* original, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent = nullptr);
// Keeps the original's local pose.
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr);

template <typename T>
T* Instantiate(const T* original, const glm::vec3& position, const glm::quat& rotation, Transform* parent = nullptr) {
    if (!original) return nullptr;
    GameObject* copy = Instantiate(original->gameObject(), position, rotation, parent);
    return copy ? copy->template GetComponent<T>() : nullptr;
}

}  // namespace dravik
