/*
 * Stores the terrain's heights and tree capsules. Each setter copies the caller's span, then asks
 * for a shape rebuild, which is a no-op while the collider has no slot.
 */
#include "engine/physics/heightfield_collider.h"

#include "engine/core/fields.h"
#include "engine/core/type_info.h"
#include "engine/physics/world.h"

namespace dravik {

DRAVIK_TYPE(HeightfieldCollider)

void HeightfieldCollider::Reflect(Reflector<HeightfieldCollider>& r) {
    r.Field("resolution", &HeightfieldCollider::resolution);
    r.Field("size", &HeightfieldCollider::size);
    r.Field("heights", &HeightfieldCollider::heights);
    r.Field("trees", &HeightfieldCollider::trees);
}

// `values` should hold samplesPerSide squared heights, so 3 per side means 9.
void HeightfieldCollider::SetHeights(int samplesPerSide, std::span<const float> values, const glm::vec3& worldSize) {
    resolution = samplesPerSide;
    heights.assign(values.begin(), values.end());
    size = worldSize;
    MarkShapeChanged();
}

void HeightfieldCollider::SetTrees(std::span<const TreeCapsule> instances) {
    trees.assign(instances.begin(), instances.end());
    MarkShapeChanged();
}

}  // namespace dravik
