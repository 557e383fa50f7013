/*
 * Builds object trees from JSON without putting them in the scene. BuildScene and BuildObject each
 * create one LoadContext and call BuildNode, which makes an object or copies a template, applies
 * its settings and components, and recurses into its children. References wait as fixups until all
 * nodes exist, then RunFixups settles them. The builders fill a local result and move it to the
 * caller only on success, so a failure leaves the output untouched and an error text naming the
 * place.
 */
#include "engine/core/scene_loader.h"

#include "engine/core/fields.h"
#include "engine/core/file.h"
#include "engine/core/instantiator.h"
#include "engine/core/templates.h"
#include "engine/core/type_info.h"

namespace dravik {

namespace {

// A key missing here is rejected by ApplyObjectSettings, so a new object setting needs an entry as
// well as the code that reads it.
const char* const kObjectKeys[] = {"id", "name", "tag", "layer", "active", "position", "rotation",
                                   "scale", "components", "children", "template"};

bool IsObjectKey(const std::string& key) {
    for (const char* k : kObjectKeys)
        if (key == k) return true;
    return false;
}

}  // namespace

bool SceneLoader::ReadJsonFile(const std::string& path, Json& out, std::string& error) {
    std::string readError;
    auto bytes = File::ReadAll(path, &readError);
    if (!bytes) {
        error = readError;
        return false;
    }
    // The last argument turns exceptions off, so bad text gives a discarded value. That value is
    // left in out when the function fails.
    out = Json::parse(*bytes, nullptr, false);
    if (out.is_discarded()) {
        // Parse again with exceptions for the position the parser stopped at.
        try {
            Json again = Json::parse(*bytes);
            (void)again;
        } catch (const Json::parse_error& e) {
            error = path + ": not valid JSON: " + e.what();
            return false;
        }
        error = path + ": not valid JSON";
        return false;
    }
    return true;
}

// Keys that are absent leave the object as it is, which is how a template copy keeps its own
// values. The returns use the comma operator: the text is assigned to error, then false is
// returned. Unknown keys are checked first, before any setting is changed.
bool SceneLoader::ApplyObjectSettings(const Json& node, GameObject* go, const std::string& path, std::string& error) {
    LoadContext scratch;
    for (auto it = node.begin(); it != node.end(); ++it)
        if (!IsObjectKey(it.key())) return error = path + ": unknown key '" + it.key() + "'", false;
    if (auto it = node.find("name"); it != node.end()) {
        if (!it->is_string()) return error = path + ".name: expected text", false;
        go->name = it->get<std::string>();
    }
    if (auto it = node.find("tag"); it != node.end()) {
        if (!it->is_string()) return error = path + ".tag: expected text", false;
        go->tag = it->get<std::string>();
    }
    if (auto it = node.find("layer"); it != node.end()) {
        // Stays -1 when nothing below yields a layer, so a fraction, an unknown type or a name
        // without a lookup function fails the same range check as 32 does.
        int layer = -1;
        if (it->is_number_integer()) layer = it->get<int>();
        else if (it->is_string() && layerFromName) layer = layerFromName(it->get<std::string>());
        if (layer < 0 || layer > 31) return error = path + ".layer: expected a layer 0-31 or a known layer name", false;
        go->layerIndex = layer;
    }
    if (auto it = node.find("active"); it != node.end()) {
        if (!it->is_boolean()) return error = path + ".active: expected true or false", false;
        go->selfActive = it->get<bool>();
    }
    Transform* t = go->transform();
    std::string e;
    if (auto it = node.find("position"); it != node.end()) {
        glm::vec3 p;
        if (!FieldTraits<glm::vec3>::Read(*it, p, scratch, e)) return error = path + ".position: " + e, false;
        t->SetLocalPosition(p);
    }
    if (auto it = node.find("rotation"); it != node.end()) {
        glm::quat q;
        if (!FieldTraits<glm::quat>::Read(*it, q, scratch, e)) return error = path + ".rotation: " + e, false;
        t->SetLocalRotation(q);
    }
    if (auto it = node.find("scale"); it != node.end()) {
        glm::vec3 s;
        if (!FieldTraits<glm::vec3>::Read(*it, s, scratch, e)) return error = path + ".scale: " + e, false;
        t->SetLocalScale(s);
    }
    return true;
}

// Returns null with error set on failure, leaving a half-built tree that the caller discards. The
// raw pointers in ctx and in the recursion stay valid while the tree is moved about, because only
// the owning unique_ptrs move.
GameObject* SceneLoader::BuildNode(const Json& node, const std::string& path, LoadContext& ctx, StagedTree& tree,
                                   GameObject* parent, std::string& error) {
    if (!node.is_object()) return error = path + ": expected an object", nullptr;

    GameObject* go = nullptr;
    if (auto it = node.find("template"); it != node.end()) {
        if (!it->is_string()) return error = path + ".template: expected a template name", nullptr;
        const GameObject* original = Templates::Find(it->get<std::string>());
        if (!original) return error = path + ".template: no template '" + it->get<std::string>() + "'", nullptr;
        // The node works as a set of overrides on a fresh copy: its settings replace the copied
        // ones, while its components and children are added to those the template brought.
        StagedTree copy = Instantiator::CloneStaged(original);
        go = copy.root.get();
        if (parent) parent->transform()->AttachChild(go->transform());
        // The first node built becomes the root and later ones, at whatever depth, go into one
        // flat list. An object is added before its children are built, so parents come before
        // children there.
        if (!tree.root)
            tree.root = std::move(copy.root);
        else
            tree.descendants.push_back(std::move(copy.root));
        for (auto& d : copy.descendants) tree.descendants.push_back(std::move(d));
    } else {
        std::unique_ptr<GameObject> made(new GameObject());
        go = made.get();
        go->name = "GameObject";
        if (parent) parent->transform()->AttachChild(go->transform());
        if (!tree.root)
            tree.root = std::move(made);
        else
            tree.descendants.push_back(std::move(made));
    }

    // Used only for messages, so a name of the wrong type falls back to the current one here and
    // is reported by ApplyObjectSettings. A path then reads like "level.json: objects[2] 'Door'".
    const std::string name = node.contains("name") && node["name"].is_string() ? node["name"].get<std::string>() : go->name;
    const std::string here = path + " '" + name + "'";
    if (!ApplyObjectSettings(node, go, here, error)) return nullptr;

    if (auto it = node.find("id"); it != node.end()) {
        if (!it->is_string() && !it->is_number_integer()) return error = here + ".id: expected text or a number", nullptr;
        const std::string id = it->is_string() ? it->get<std::string>() : std::to_string(it->get<int64_t>());
        // emplace does not replace an existing entry, so a repeated id is caught here. Numbers are
        // turned into text first, which makes 7 and "7" the same id.
        if (!ctx.objectsById.emplace(id, go).second) return error = here + ".id: '" + id + "' is used twice", nullptr;
    }

    if (auto it = node.find("components"); it != node.end()) {
        if (!it->is_array()) return error = here + ".components: expected a list", nullptr;
        for (size_t i = 0; i < it->size(); ++i) {
            const Json& cj = (*it)[i];
            const std::string cpath = here + ".components[" + std::to_string(i) + "]";
            if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
                return error = cpath + ": expected an object with a \"type\"", nullptr;
            const std::string typeName = cj["type"].get<std::string>();
            const TypeInfo* type = Types::Find(typeName);
            if (!type) return error = cpath + ": unknown component type '" + typeName + "'", nullptr;
            Component* c = nullptr;
            if (type == &Transform::StaticType()) {
                // The object already has its Transform, so the entry sets fields on that one
                // instead of adding a second.
                c = go->transform();
            } else {
                if (!type->create) return error = cpath + ": '" + typeName + "' cannot be made (abstract)", nullptr;
                std::unique_ptr<Component> owned(type->create());
                owned->owner = go;
                c = owned.get();
                go->components.push_back(std::move(owned));
            }
            if (auto en = cj.find("enabled"); en != cj.end()) {
                if (!en->is_boolean()) return error = cpath + ".enabled: expected true or false", nullptr;
                c->isEnabled = en->get<bool>();
            }
            std::string fieldError;
            ctx.location = cpath;
            if (!ReadFields(type->fields, *c, cj, ctx, typeName, fieldError, {"type", "enabled"}))
                return error = cpath + " " + fieldError, nullptr;
        }
    }

    if (auto it = node.find("children"); it != node.end()) {
        if (!it->is_array()) return error = here + ".children: expected a list", nullptr;
        // Children share ctx and tree with their parent, so ids must be unique across all levels.
        // The first failure ends the whole build.
        for (size_t i = 0; i < it->size(); ++i)
            if (!BuildNode((*it)[i], here + ".children[" + std::to_string(i) + "]", ctx, tree, go, error)) return nullptr;
    }
    return go;
}

bool SceneLoader::BuildObject(const Json& doc, const std::string& file, StagedTree& out, std::string& error) {
    LoadContext ctx;
    ctx.file = file;
    StagedTree tree;
    if (!BuildNode(doc, file + ": object", ctx, tree, nullptr, error)) return false;
    if (std::string e = ctx.RunFixups(); !e.empty()) return error = e, false;
    out = std::move(tree);
    return true;
}

bool SceneLoader::BuildScene(const Json& doc, const std::string& file, std::vector<StagedTree>& out, std::string& error) {
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
        return error = file + ": expected {\"objects\": [...]}", false;
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "objects" && it.key() != "comment") return error = file + ": unknown key '" + it.key() + "'", false;
    // One context serves all trees of the file, so an id used in objects[0] cannot be used again
    // in objects[3].
    LoadContext ctx;
    ctx.file = file;
    std::vector<StagedTree> trees;
    const Json& objects = doc["objects"];
    for (size_t i = 0; i < objects.size(); ++i) {
        StagedTree tree;
        if (!BuildNode(objects[i], file + ": objects[" + std::to_string(i) + "]", ctx, tree, nullptr, error)) return false;
        trees.push_back(std::move(tree));
    }
    // References may cross trees of one file.
    if (std::string e = ctx.RunFixups(); !e.empty()) return error = file + ": " + e, false;
    out = std::move(trees);
    return true;
}

// Runs the deferred steps in the order they were recorded and stops at the first that returns an
// error text. They are deferred because a node may refer to one built after it. The list is
// cleared only when all have succeeded, so a second call then does nothing.
std::string LoadContext::RunFixups() {
    for (auto& f : fixups)
        if (std::string e = f(); !e.empty()) return e;
    fixups.clear();
    return "";
}

}  // namespace dravik
