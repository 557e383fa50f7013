// engine/physics/mesh_collider.h
//
// A triangle-mesh collider for chunks and other static or kinematic
// geometry. SetMesh copies positions and indices (32-bit, so a collision
// mesh may pass 65535 vertices), builds the triangle tree and swaps it in on
// the existing object, dropping the old shape's contacts so whatever rests on
// the rebuilt mesh keeps standing. Rays hit a triangle from its front only:
// the side (B - A) x (C - A) points to.
#pragma once
#include "engine/physics/collider.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace dravik {

struct TriangleData;

class MeshCollider final : public Collider {
    DRAVIK_COMPONENT(MeshCollider, Collider)
public:
    MeshCollider();
    ~MeshCollider() override;
    // Null (or an empty mesh) leaves the collider without a shape. Bad
    // indices are refused with a warning and also leave it empty.
    void SetMesh(const Mesh* mesh);
    // Triangles taken from the last SetMesh (degenerate ones skipped).
    int triangleCount() const;
    // Triangles the shape is built from: unit block faces of one plane are
    // merged into rectangles first, so this is usually far fewer.
    int shapeTriangleCount() const;

    static void Reflect(Reflector<MeshCollider>& r) {}

private:
    friend class PhysicsWorld;
    std::shared_ptr<TriangleData> data;
};

}  // namespace dravik
