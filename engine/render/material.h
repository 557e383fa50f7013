// engine/render/material.h
//
// Shader: one of the renderer's built-in programs, found by name.
// Material: a shader with its colour, tint and main texture; shared by the
// renderers that use it, so one bind serves every mesh drawn with it.
#pragma once

#include "engine/render/texture.h"

#include <glm/vec4.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace dravik {

enum class ShaderLighting { Lit, Unlit, Sky };

class Shader {
public:
    std::string name;
    ShaderLighting lighting = ShaderLighting::Lit;
    bool transparent = false;  // blended, drawn back to front after the opaque queue
    bool additive = false;
    bool vertexColors = true;  // multiplies by the mesh's colours
    int id = 0;                // sort key: equal ids share one program

    // The built-in shader of that name; an unknown name warns once and gives "Diffuse".
    static const Shader* Find(std::string_view name);
    // Null when the name is not built in (no warning).
    static const Shader* FindExact(std::string_view name);
};

class Material {
public:
    explicit Material(const Shader* shader = nullptr);
    Material(const Material& other);
    Material& operator=(const Material&) = delete;

    std::string name;
    const Shader* shader;
    glm::vec4 color{1.f};                  // "_Color"
    glm::vec4 tint{0.5f, 0.5f, 0.5f, 1.f}; // "_Tint" (sky materials)
    TexturePtr mainTexture;                // "_MainTex"; white when empty

    // Named properties as scripts write them; an unknown name warns once.
    void SetColor(std::string_view property, glm::vec4 value);
    glm::vec4 GetColor(std::string_view property) const;
    void SetTexture(std::string_view property, TexturePtr texture);

    bool transparent() const { return shader->transparent; }
    uint32_t id() const { return uid; }  // sort key, unique per material

private:
    uint32_t uid;
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace dravik
