// engine/physics/heightfield_collider.h
//
// The terrain's collider: a grid of heights plus one capsule per tree, all
// reporting as this collider. The grid starts at the object's position and
// spans size.x by size.z; a sample's height is heights[z * resolution + x] *
// size.y. Call SetHeights / SetTrees after changing the data.
#pragma once
#include "engine/core/fields.h"
#include "engine/physics/collider.h"

#include <glm/vec3.hpp>

#include <span>
#include <vector>

namespace dravik {

struct TreeCapsule {
    glm::vec3 position{0.f};  // foot of the trunk, local to the terrain
    float radius = 0.3f;
    float height = 4.f;
    static void Reflect(Reflector<TreeCapsule, TreeCapsule>& r) {
        r.Field("position", &TreeCapsule::position);
        r.Field("radius", &TreeCapsule::radius);
        r.Field("height", &TreeCapsule::height);
    }
};

class HeightfieldCollider final : public Collider {
    DRAVIK_COMPONENT(HeightfieldCollider, Collider)
public:
    int resolution = 0;                 // samples per side
    glm::vec3 size{1.f};                // metres
    std::vector<float> heights;         // resolution * resolution, 0..1
    std::vector<TreeCapsule> trees;

    void SetHeights(int samplesPerSide, std::span<const float> values, const glm::vec3& worldSize);
    void SetTrees(std::span<const TreeCapsule> instances);
    static void Reflect(Reflector<HeightfieldCollider>& r);
};

}  // namespace dravik
