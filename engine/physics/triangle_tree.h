// engine/physics/triangle_tree.h
//
// Walks over a mesh collider's triangle tree without Bullet's per-triangle
// callbacks. A ray finds its nearest front-face hit nearest box first,
// dropping every box that starts beyond the best hit so far (Bullet's own
// walk visits every box the segment crosses, so a long ray over a chunk paid
// for triangles far behind the face it hits). A box query hands each
// triangle near it to a visitor in world space. Private to this library,
// like world.h.
#pragma once
#include "engine/physics/world.h"

namespace dravik {

struct TreeRayHit {
    float fraction = 1.f;     // of the segment from `from` to `to`
    btVector3 normal{0, 0, 0};  // world space, not normalised, facing the segment's start
};

enum class TreeRay { Miss, Hit, Unsupported };

// `s` must be a mesh collider with its own object. Finds hits nearer than
// `maxFraction` only. Unsupported: the caller walks the shape the usual way.
TreeRay RaycastTriangleTree(const ColliderSlot& s, const btVector3& from, const btVector3& to, float maxFraction,
                            TreeRayHit& hit);

// Gets each triangle whose tree box meets a box given in the collider
// object's frame (scaled, as Bullet's shape sees it), in the tree's order.
class TriangleVisitor {
public:
    // `world`: the corners in world space; `local`: in the object's scaled frame.
    virtual void Visit(const btVector3* world, btVector3* local, int triangle) = 0;

protected:
    ~TriangleVisitor() = default;
};

// False when the tree cannot be walked so; the caller then asks the shape.
bool ForEachTriangleNear(const ColliderSlot& s, const btVector3& localLo, const btVector3& localHi,
                         TriangleVisitor& visitor);

}  // namespace dravik
