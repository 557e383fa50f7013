/*
 * Keeps the fixed table of shaders and the materials that point into it. Lookups by name scan the
 * table and fall back to its first entry, so a material ends up with a usable shader even when
 * given none. Unknown names are reported once each and otherwise do no harm to the material.
 */
#include "engine/render/material.h"

#include "engine/core/log.h"

#include <array>
#include <set>

namespace dravik {

namespace {
// Built on first use and never changed, so pointers into it stay good. "Diffuse" must stay at
// index 0, which the fallbacks use; ids run from 1 to 9.
const std::array<Shader, 9>& BuiltIn() {
    static const std::array<Shader, 9> shaders = [] {
        std::array<Shader, 9> s{};
        auto set = [&](int i, const char* name, ShaderLighting lighting, bool transparent, bool additive = false) {
            s[i].name = name, s[i].lighting = lighting, s[i].transparent = transparent, s[i].additive = additive;
            s[i].id = i + 1;
        };
        set(0, "Diffuse", ShaderLighting::Lit, false);
        set(1, "Mobile/Diffuse", ShaderLighting::Lit, false);
        set(2, "Unlit/Color", ShaderLighting::Unlit, false);
        set(3, "Unlit/Texture", ShaderLighting::Unlit, false);
        set(4, "Transparent/Diffuse", ShaderLighting::Lit, true);
        set(5, "Unlit/Transparent", ShaderLighting::Unlit, true);
        set(6, "Particles/Additive", ShaderLighting::Unlit, true, true);
        set(7, "Skybox/Gradient", ShaderLighting::Sky, false);
        set(8, "Sprites/Default", ShaderLighting::Unlit, true);
        return s;
    }();
    return shaders;
}

void WarnOnce(std::string_view what, std::string_view name) {
    static std::set<std::string> seen;
    // The insert succeeds only the first time a pair is seen, so a script repeating a wrong name
    // each frame logs one line.
    if (seen.insert(std::string(what) + ":" + std::string(name)).second) Log::Warning("Render: {} '{}'", what, name);
}

uint32_t NextMaterialId() {
    static uint32_t next = 1;
    return next++;
}
}  // namespace

const Shader* Shader::FindExact(std::string_view name) {
    for (const Shader& s : BuiltIn())
        if (s.name == name) return &s;
    return nullptr;
}

const Shader* Shader::Find(std::string_view name) {
    if (const Shader* s = FindExact(name)) return s;
    WarnOnce("unknown shader, using \"Diffuse\":", name);
    return &BuiltIn()[0];
}

Material::Material(const Shader* s) : shader(s ? s : &BuiltIn()[0]), uid(NextMaterialId()) {}

// A copy gets its own id, or sorting would take the two for one material after their colours
// differ.
Material::Material(const Material& other)
    : name(other.name), shader(other.shader), color(other.color), tint(other.tint), mainTexture(other.mainTexture),
      uid(NextMaterialId()) {}

void Material::SetColor(std::string_view property, glm::vec4 value) {
    if (property == "_Color") color = value;
    else if (property == "_Tint") tint = value;
    else WarnOnce("unknown material colour", property);
}

// An unknown property warns and still returns the main colour.
glm::vec4 Material::GetColor(std::string_view property) const {
    if (property == "_Tint") return tint;
    if (property != "_Color") WarnOnce("unknown material colour", property);
    return color;
}

void Material::SetTexture(std::string_view property, TexturePtr texture) {
    if (property == "_MainTex") mainTexture = std::move(texture);
    else WarnOnce("unknown material texture", property);
}

}  // namespace dravik
