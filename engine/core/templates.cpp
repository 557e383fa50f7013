/*
 * Deep-copies object trees into the scene and keeps a registry of named template trees. A copy is
 * built in two passes, first the nodes and components, then the references between them, and it
 * joins the scene once its parent and pose are set. A registry lookup tries the loaded entries,
 * then the names that failed, then the disk. An entry owns its whole tree, so its pointers last
 * until that name is created again or the registry is cleared.
 */
#include "engine/core/templates.h"

#include "engine/core/application.h"
#include "engine/core/file.h"
#include "engine/core/instantiator.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/type_info.h"

#include <algorithm>

namespace dravik {

// ---- copies ----

GameObject* Instantiator::CloneNode(const GameObject* src, GameObject* parent, RemapTable& table, StagedTree& out,
                                    std::vector<Component*>& made) {
    std::unique_ptr<GameObject> copy(new GameObject());
    GameObject* go = copy.get();
    go->name = src->name;
    go->tag = src->tag;
    go->layerIndex = src->layerIndex;
    go->selfActive = src->selfActive;
    const Transform* st = src->transform();
    Transform* t = go->transform();
    t->localPos = st->localPos;
    t->localRot = st->localRot;
    t->localScl = st->localScl;
    // The pose fields are written directly, past the setters that call MarkMoved, so the cached
    // matrix is flagged stale by hand.
    t->worldDirty = true;
    table[src] = go;
    table[st] = t;
    if (parent) parent->transform()->AttachChild(t);
    // The outermost call finds no root yet and its copy becomes one; the recursive calls append,
    // so a parent lands ahead of its children.
    if (!out.root)
        out.root = std::move(copy);
    else
        out.descendants.push_back(std::move(copy));

    for (const auto& c : src->components) {
        // The new object already has its own transform, filled above; copying this one too would
        // give it a second.
        if (c.get() == st || c->IsDestroyPending()) continue;
        const TypeInfo& type = c->GetType();
        if (!type.create) continue;
        std::unique_ptr<Component> dup(type.create());
        dup->owner = go;
        dup->isEnabled = c->isEnabled;
        // A copied reference still points into the original tree until CloneStaged remaps it.
        for (const auto& f : type.fields) f->Copy(*dup, *c);
        table[c.get()] = dup.get();
        made.push_back(dup.get());
        go->components.push_back(std::move(dup));
    }
    for (const Transform* child : st->children()) CloneNode(child->gameObject(), go, table, out, made);
    return go;
}

StagedTree Instantiator::CloneStaged(const GameObject* original) {
    StagedTree out;
    if (!original) return out;
    RemapTable table;
    table.reserve(64);
    std::vector<Component*> made;
    CloneNode(original, nullptr, table, out, made);
    // Remapping waits for the full table, since a component on the root may refer to a child that
    // is cloned after it.
    for (Component* c : made)
        for (const auto& f : c->GetType().fields) f->Remap(*c, table);
    return out;
}

namespace {
// The copy joins the scene under its parent, placed or keeping the original's local pose.
GameObject* AddCopy(const GameObject* original, Transform* parent, const glm::vec3* position, const glm::quat* rotation) {
    if (!original) {
        Log::Error("Core: Instantiate of a missing object");
        return nullptr;
    }
    StagedTree tree = Instantiator::CloneStaged(original);
    GameObject* root = tree.root.get();
    if (parent) root->transform()->SetParent(parent, false);
    // The world pose goes in after the parent, which it is converted against, and before AddTree,
    // so Awake already sees it. Position and rotation must be given together, as one test covers
    // both.
    if (position) root->transform()->SetPositionAndRotation(*position, *rotation);
    Scene::AddTree(std::move(tree.root), std::move(tree.descendants));
    return root;
}
}  // namespace

GameObject* Instantiate(const GameObject* original, Transform* parent) {
    return AddCopy(original, parent, nullptr, nullptr);
}

GameObject* Instantiate(const GameObject* original, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent) {
    return AddCopy(original, parent, &position, &rotation);
}

// ---- the registry ----

bool Templates::IsValidName(std::string_view name) {
    // The ".." test covers the whole string, so "a..b" is refused as well as "../a".
    if (name.empty() || name.size() > 200 || name.front() == '/' || name.find("..") != std::string_view::npos)
        return false;
    // Bytes above 127 fail these ranges, so accented letters are refused, as are backslashes and
    // colons.
    for (unsigned char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '/' || c == '.' || c == ' ';
        if (!ok) return false;
    }
    return true;
}

GameObject* Templates::FindLoaded(std::string_view name) {
    for (const auto& e : entries)
        if (e->name == name) return e->root;
    return nullptr;
}

// selfActive is left alone, so a copy takes over the template's own setting rather than this
// forced inactivity.
void Templates::MarkTemplate(GameObject* object) {
    object->templateFlag = true;
    object->hierarchyActive = false;
}

Templates::Entry* Templates::Load(std::string_view name) {
    if (!IsValidName(name)) {
        Log::Error("Core: '{}' is not a template name", std::string(name));
        return nullptr;
    }
    const std::string n(name);
    const std::string root = Application::contentPath();
    std::vector<std::string> candidates;
    if (n.find('/') != std::string::npos) {
        candidates.push_back(File::Join(root, n + ".json"));
    } else {
        candidates.push_back(File::Join(root, "prefabs/" + n + ".json"));
        candidates.push_back(File::Join(root, "blocks/" + n + ".json"));
    }
    for (const auto& path : candidates) {
        if (!File::Exists(path)) continue;
        Json doc;
        std::string error;
        StagedTree tree;
        // A file that exists but fails ends the search: a broken prefabs/zombie.json is reported,
        // not covered up by blocks/zombie.json.
        if (!SceneLoader::ReadJsonFile(path, doc, error) || !SceneLoader::BuildObject(doc, path, tree, error)) {
            Log::Error("Core: template '{}' not loaded: {}", n, error);
            return nullptr;
        }
        auto entry = std::make_unique<Entry>();
        entry->name = n;
        entry->root = tree.root.get();
        entry->objects.push_back(std::move(tree.root));
        for (auto& d : tree.descendants) entry->objects.push_back(std::move(d));
        for (auto& o : entry->objects) MarkTemplate(o.get());
        entries.push_back(std::move(entry));
        return entries.back().get();
    }
    return nullptr;
}

GameObject* Templates::Find(std::string_view name) {
    if (GameObject* loaded = FindLoaded(name)) return loaded;
    const std::string n(name);
    // A name that failed is not tried on disk again until Clear. Loaded entries are checked first,
    // so Create can still supply it.
    if (std::find(failed.begin(), failed.end(), n) != failed.end()) return nullptr;
    if (Entry* e = Load(name)) return e->root;
    Log::Error("Core: no template '{}'", n);
    failed.push_back(n);
    return nullptr;
}

GameObject* Templates::Create(std::string_view name) {
    // Copied first because the view may point into the name of an entry erased below.
    const std::string n(name);
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const auto& e) { return e->name == n; }),
                  entries.end());
    auto entry = std::make_unique<Entry>();
    entry->name = n;
    std::unique_ptr<GameObject> root(new GameObject());
    root->name = n;
    MarkTemplate(root.get());
    entry->root = root.get();
    entry->objects.push_back(std::move(root));
    entries.push_back(std::move(entry));
    return entries.back()->root;
}

GameObject* Templates::CreateChild(GameObject* parent, std::string_view name) {
    if (!parent || !parent->isTemplate()) return nullptr;
    for (auto& e : entries) {
        // The child must be owned by the entry whose tree it joins, and the parent may sit at any
        // depth, so the entry's whole object list is searched.
        const bool owns = std::any_of(e->objects.begin(), e->objects.end(), [&](const auto& o) { return o.get() == parent; });
        if (!owns) continue;
        std::unique_ptr<GameObject> child(new GameObject());
        child->name = std::string(name);
        MarkTemplate(child.get());
        parent->transform()->AttachChild(child->transform());
        e->objects.push_back(std::move(child));
        return e->objects.back().get();
    }
    return nullptr;
}

std::vector<std::string> Templates::LoadedNames() {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e->name);
    return names;
}

void Templates::Clear() {
    // Links are cut in all trees before anything is freed, so no transform is left pointing at a
    // destroyed one during teardown.
    for (auto& e : entries)
        for (auto& o : e->objects) o->transform()->Unlink();
    entries.clear();
    failed.clear();
}

}  // namespace dravik
