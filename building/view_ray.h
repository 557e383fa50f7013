// building/view_ray.h
//
// The main camera's ray through a screen point, as two plain vectors. The
// camera's header and the voxel world's each declare a type named Ray, so the
// block tools ask for the ray here and never include both in one file.
#pragma once

#include <glm/vec3.hpp>

#include <optional>

namespace dravik {

struct ViewRay {
    glm::vec3 origin{0.f};
    glm::vec3 direction{0.f, 0.f, 1.f};
};

// None when the scene has no main camera.
std::optional<ViewRay> MainCameraRay(const glm::vec3& screenPoint);

}  // namespace dravik
