// engine/core/math.h
//
// Small vector helpers whose edge cases the game relies on.
#pragma once

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include <cmath>

namespace dravik {

// The unit vector along v; the zero vector (or a non-finite one) gives zero,
// never NaN, so a blast at a body's own position pushes nothing.
inline glm::vec3 SafeNormalize(const glm::vec3& v) {
    const float len = glm::length(v);
    if (!(len > 1e-12f) || !std::isfinite(len)) return glm::vec3(0.f);
    return v / len;
}

inline bool IsFinite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace dravik
