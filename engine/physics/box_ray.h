// engine/physics/box_ray.h
//
// A ray against one box shape, solved exactly for the ray walks: Bullet's
// general convex cast closes in on a box by iteration and costs several
// times more. Bullet's box is rounded by its collision margin along the
// edges; a ray entering there is left to Bullet, so both walks report what
// Bullet would. Private to this library, like world.h.
#pragma once
#include "engine/physics/triangle_tree.h"

namespace dravik {

enum class BoxRay { Miss, Hit, Rounded };

// The segment from `from` to `to` (world space) against `box` placed at
// `pose`; finds entries nearer than `maxFraction` only. A segment that
// starts inside the box misses it, as every convex collider a ray starts in
// does. The hit's normal is the face's, in world space.
BoxRay RaycastBox(const btBoxShape& box, const btTransform& pose, const btVector3& from, const btVector3& to,
                  float maxFraction, TreeRayHit& hit);

}  // namespace dravik
