// engine/core/ray.h
//
// A half-line in world space: what a camera casts through a screen point and
// what the physics queries take. The direction is kept normalised.
#pragma once

#include "engine/core/math.h"

#include <glm/vec3.hpp>

namespace dravik {

struct Ray {
    Ray() = default;
    Ray(const glm::vec3& from, const glm::vec3& towards) : origin(from), direction(SafeNormalize(towards)) {}
    glm::vec3 origin{0.f};
    glm::vec3 direction{0.f, 0.f, 1.f};
    glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace dravik
