/*
 * Builds JSON from live objects by walking the tree depth first. DumpScene picks the roots;
 * DumpObject writes one object and calls itself for the children. Component fields are written
 * through each component's type info, so a newly reflected field shows up without a change here.
 */
#include "engine/core/dump.h"

#include "engine/core/fields.h"
#include "engine/core/scene.h"
#include "engine/core/type_info.h"

namespace dravik {

Json DumpObject(const GameObject& object) {
    Json out = Json::object();
    out["name"] = object.name;
    out["tag"] = object.tag;
    out["layer"] = object.layer();
    out["active"] = object.activeSelf();
    const Transform* t = object.transform();
    out["position"] = FieldTraits<glm::vec3>::Write(t->localPosition());
    out["rotation"] = FieldTraits<glm::quat>::Write(t->localRotation());
    out["scale"] = FieldTraits<glm::vec3>::Write(t->localScale());
    Json components = Json::array();
    for (const auto& c : object.Components()) {
        // The Transform is also in the component list, and its values are already written above.
        if (c.get() == t) continue;
        const TypeInfo& type = c->GetType();
        Json cj = Json::object();
        cj["type"] = type.name;
        cj["enabled"] = c->enabled();
        for (const auto& f : type.fields) cj[f->name] = f->Write(*c);
        components.push_back(std::move(cj));
    }
    out["components"] = std::move(components);
    Json children = Json::array();
    for (const Transform* child : t->children()) children.push_back(DumpObject(*child->gameObject()));
    // A leaf gets no "children" key at all.
    if (!children.empty()) out["children"] = std::move(children);
    return out;
}

Json DumpScene() {
    Json objects = Json::array();
    // Roots only: children are reached through DumpObject and would otherwise appear twice.
    for (const auto& o : Scene::Objects())
        if (!o->transform()->parent() && !o->IsDestroyPending()) objects.push_back(DumpObject(*o));
    return Json{{"objects", objects}};
}

}  // namespace dravik
