// engine/render/render_fields.h
//
// How scene files name meshes, materials and textures in component fields:
// a mesh is a primitive name ("cube"); a material is
// {"shader": "Diffuse", "color": "#rrggbb", "texture": "textures/x.png"}
// (texture paths are inside the content folder).
#pragma once

#include "engine/core/fields.h"
#include "engine/core/mesh.h"
#include "engine/render/material.h"

namespace dravik {

template <>
struct FieldTraits<MeshPtr> {
    static bool Read(const Json& j, MeshPtr& out, LoadContext&, std::string& error);
    static Json Write(const MeshPtr& v) { return v ? Json(v->name) : Json(nullptr); }
    static void Remap(MeshPtr&, const RemapTable&) {}
};

template <>
struct FieldTraits<MaterialPtr> {
    static bool Read(const Json& j, MaterialPtr& out, LoadContext&, std::string& error);
    static Json Write(const MaterialPtr& v);
    static void Remap(MaterialPtr&, const RemapTable&) {}
};

template <>
struct FieldTraits<TexturePtr> {
    static bool Read(const Json& j, TexturePtr& out, LoadContext&, std::string& error);
    static Json Write(const TexturePtr& v) { return v ? Json(v->name) : Json(nullptr); }
    static void Remap(TexturePtr&, const RemapTable&) {}
};

// [x, y, width, height].
template <>
struct FieldTraits<Rect> {
    static bool Read(const Json& j, Rect& out, LoadContext&, std::string& error) {
        float v[4];
        if (!detail::ReadFloats(j, v, 4, error)) return false;
        out = {v[0], v[1], v[2], v[3]};
        return true;
    }
    static Json Write(const Rect& r) { return Json::array({r.x, r.y, r.width, r.height}); }
    static void Remap(Rect&, const RemapTable&) {}
};

// Loads a texture from the content folder once and shares it; a missing or bad
// file logs once and gives the placeholder.
TexturePtr LoadContentTexture(const std::string& relativePath);

}  // namespace dravik
