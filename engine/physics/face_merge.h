// engine/physics/face_merge.h
//
// Merges the unit block faces of a collision mesh into larger rectangles
// before the triangle tree is built: a chunk's flat ground becomes a few
// big quads instead of hundreds of small ones, so the tree builds faster and
// every ray and sweep meets fewer triangles. The surface stays exactly the
// same; triangles that are not unit block faces pass through unchanged.
#pragma once
#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

namespace dravik {

// positions and indices (three per triangle) are rewritten in place; once
// faces merge, vertices no triangle uses are dropped.
void MergeBlockFaces(std::vector<glm::vec3>& positions, std::vector<int32_t>& indices);

}  // namespace dravik
