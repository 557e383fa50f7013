// engine/physics/capsule_cast.h
//
// An upright capsule swept in a straight line against one triangle, solved
// in closed form. The walking capsule is always upright, so its sweep needs
// no general convex cast: Bullet's conservative advancement costs about ten
// thousand instructions a triangle, this a few hundred. It follows Bullet's
// cast where they could differ: a capsule starting in touch hits at once
// when moving in and not at all when moving away. One whose axis starts
// through the triangle is left to the caller (Through). Private to this library.
#pragma once
#include <LinearMath/btVector3.h>

namespace dravik {

struct CapsuleContact {
    float fraction = 1.f;     // of the move, 0..1
    btVector3 normal{0, 0, 0};  // unit, from the triangle towards the capsule
    btVector3 point{0, 0, 0};   // on the triangle
};

enum class CapsuleCastResult { Miss, Hit, Through };

// The capsule's axis runs from centre - (0, halfHeight, 0) to centre +
// (0, halfHeight, 0); it moves by `motion`. Triangles are two-sided. Only
// touches no later than the fraction `before` (the best so far) count.
CapsuleCastResult CastUprightCapsule(const btVector3& centre, const btVector3& motion, float halfHeight, float radius,
                                     const btVector3* triangle, float before, CapsuleContact& hit);

// The same capsule against another upright capsule standing still at
// `other`: two walking capsules meet in closed form too. Through: their
// centres start on one vertical line within reach (left to the caller).
CapsuleCastResult CastUprightCapsuleAtCapsule(const btVector3& centre, const btVector3& motion, float halfHeight,
                                              float radius, const btVector3& other, float otherHalfHeight,
                                              float otherRadius, float before, CapsuleContact& hit);

}  // namespace dravik
