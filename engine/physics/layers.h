// engine/physics/layers.h
//
// The 32 object layers: their names (content/layers.json), which pairs of
// layers collide, and masks that select layers for queries. The matrix
// governs contacts, triggers and controller motion; queries use masks only.
#pragma once
#include <cstdint>
#include <string>

namespace dravik {

struct LayerMask {
    uint32_t value = 0xffffffffu;
    static constexpr LayerMask All() { return {0xffffffffu}; }
    static constexpr LayerMask None() { return {0u}; }
    static constexpr LayerMask Only(int layer) { return {layer >= 0 && layer < 32 ? 1u << layer : 0u}; }
    constexpr bool Contains(int layer) const { return layer >= 0 && layer < 32 && (value >> layer & 1u) != 0; }
    constexpr LayerMask Without(int layer) const { return {value & ~Only(layer).value}; }
};

class Layers {
public:
    static constexpr int kCount = 32;
    // Reads content/layers.json ({"layers": {"0": "Default", ...}}) the first
    // time a name is asked for; a missing or bad file leaves layer 0 "Default".
    static const std::string& LayerToName(int layer);  // "" for unnamed or out of range
    static int NameToLayer(const std::string& name);   // -1 when no layer has it
    static void ReloadNames();                         // tests, content changes

    static void IgnoreLayerCollision(int a, int b, bool ignore);
    static bool GetIgnoreLayerCollision(int a, int b);
    static bool Collide(int a, int b) { return (matrix[Clamp(a)] >> Clamp(b) & 1u) != 0; }
    static LayerMask CollidesWith(int layer) { return {matrix[Clamp(layer)]}; }  // every layer `layer` meets
    static void ResetCollisionMatrix();  // every pair collides

private:
    static int Clamp(int layer) { return layer < 0 ? 0 : layer > 31 ? 31 : layer; }
    static inline uint32_t matrix[kCount] = {
        ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u,
        ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
};

}  // namespace dravik
