// tests/meshing/screen_winding.h
//
// How a triangle winds on screen through the engine camera's matrices, for
// a camera at `eye` looking at `target`: the signed area in pixels, y up,
// so a clockwise triangle (a front face to the renderer) is negative.
#pragma once

#include <glm/vec3.hpp>

namespace dravik::testing {

float ScreenWinding(glm::vec3 eye, glm::vec3 target, glm::vec3 a, glm::vec3 b, glm::vec3 c);

}  // namespace dravik::testing
