/*
 * Turns the mesh, texture and material values of a scene file into shared engine objects, and
 * materials back into JSON. A texture named directly or inside a material goes through
 * LoadContentTexture and its cache. Each Read returns false with a message in `error` when the
 * JSON has the wrong type; JSON null is valid and clears the field.
 */
#include "engine/render/render_fields.h"

#include "engine/core/application.h"
#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/render/primitives.h"

#include <map>

namespace dravik {

// The cache keeps its textures until the program ends, so every field naming the same path shares
// one object. Failures are cached too, as the placeholder, which is why a bad path is logged only
// once.
TexturePtr LoadContentTexture(const std::string& relativePath) {
    static std::map<std::string, TexturePtr> cache;
    if (auto it = cache.find(relativePath); it != cache.end()) return it->second;
    TexturePtr texture;
    // The test for ".." looks at the whole string, so a name such as "a..b.png" is refused as
    // well.
    if (relativePath.find("..") != std::string::npos || relativePath.empty() || relativePath[0] == '/') {
        Log::Error("Render: texture path '{}' must stay inside the content folder", relativePath);
    } else {
        std::string error;
        texture = Texture2D::LoadPNG(File::Join(Application::contentPath(), relativePath), &error);
        // LoadPNG names the texture by its full path; the relative one replaces it so that Write
        // gives back what Read takes.
        if (texture) texture->name = relativePath;
        else Log::Error("Render: {}", error);
    }
    if (!texture) texture = Texture2D::Placeholder();
    cache[relativePath] = texture;
    return texture;
}

bool FieldTraits<MeshPtr>::Read(const Json& j, MeshPtr& out, LoadContext&, std::string& error) {
    if (j.is_null()) return out = nullptr, true;
    if (!j.is_string()) return error = "expected a mesh name, got " + detail::TypeNameOf(j), false;
    out = Primitives::Find(j.get<std::string>());
    if (!out) return error = "unknown mesh '" + j.get<std::string>() + "' (cube, quad, plane, sphere)", false;
    return true;
}

// Only a wrong JSON type fails here. A file that cannot be loaded still succeeds, with the
// placeholder.
bool FieldTraits<TexturePtr>::Read(const Json& j, TexturePtr& out, LoadContext&, std::string& error) {
    if (j.is_null()) return out = nullptr, true;
    if (!j.is_string()) return error = "expected a texture path, got " + detail::TypeNameOf(j), false;
    out = LoadContentTexture(j.get<std::string>());
    return true;
}

// Fills a new Material and hands it to `out` only after every key was read, so an error part way
// leaves the old value of `out` in place.
bool FieldTraits<MaterialPtr>::Read(const Json& j, MaterialPtr& out, LoadContext& ctx, std::string& error) {
    if (j.is_null()) return out = nullptr, true;
    if (!j.is_object()) return error = "expected a material object, got " + detail::TypeNameOf(j), false;
    auto material = std::make_shared<Material>();
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        std::string inner;
        bool ok = true;
        if (key == "shader") {
            if (!it->is_string()) return error = "shader: expected a name", false;
            material->shader = Shader::Find(it->get<std::string>());
        } else if (key == "name") {
            ok = FieldTraits<std::string>::Read(*it, material->name, ctx, inner);
        } else if (key == "color" || key == "_Color") {
            ok = detail::ReadColor(*it, material->color, inner);
        } else if (key == "tint" || key == "_Tint") {
            ok = detail::ReadColor(*it, material->tint, inner);
        } else if (key == "texture" || key == "_MainTex") {
            ok = FieldTraits<TexturePtr>::Read(*it, material->mainTexture, ctx, inner);
        } else {
            return error = "material has no field '" + key + "'", false;
        }
        // Puts the key in front of the inner message, as in "texture: expected a texture path, got
        // ...".
        if (!ok) return error = key + ": " + inner, false;
    }
    out = std::move(material);
    return true;
}

Json FieldTraits<MaterialPtr>::Write(const MaterialPtr& v) {
    if (!v) return nullptr;
    Json o{{"shader", v->shader->name}, {"color", FieldTraits<glm::vec4>::Write(v->color)}};
    if (v->mainTexture) o["texture"] = v->mainTexture->name;
    return o;
}

}  // namespace dravik
