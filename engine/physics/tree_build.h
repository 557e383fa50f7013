// engine/physics/tree_build.h
//
// Builds a mesh collider's quantized triangle tree, the one Bullet's mesh
// shape and our own walks read. Bullet's build finds each split by
// unpacking every leaf box at every level and packs every internal box
// again; this one splits the same way (the axis where the box centres vary
// most, at their mean, the middle when that leaves a side under a third) on
// centres found once, and merges the packed boxes as they are, so a chunk's
// tree is built in a fraction of the time. Private to this library.
#pragma once
#include <BulletCollision/CollisionShapes/btOptimizedBvh.h>
#include <glm/vec3.hpp>

#include <memory>

namespace dravik {

// `corners` holds three per triangle, side by side; `count` > 0 triangles,
// all inside lo..hi. Leaf i is triangle i of part 0.
std::unique_ptr<btOptimizedBvh> BuildTriangleTree(const glm::vec3* corners, int count, const btVector3& lo,
                                                  const btVector3& hi);

}  // namespace dravik
