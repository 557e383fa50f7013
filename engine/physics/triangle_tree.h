// engine/physics/triangle_tree.h
//
// The nearest front-face hit of a segment on a mesh collider, walking the
// collider's triangle tree nearest box first and dropping every box that
// starts beyond the best hit so far. Bullet's own walk visits every box the
// segment crosses, so a long ray over a chunk paid for triangles far behind
// the face it hits. Private to this library, like world.h.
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

}  // namespace dravik
