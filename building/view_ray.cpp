/*
 * Asks the main camera for its ray and copies it into a ViewRay, so callers need no camera header.
 */
#include "building/view_ray.h"

#include "engine/render/camera.h"

namespace dravik {

std::optional<ViewRay> MainCameraRay(const glm::vec3& screenPoint) {
    const Camera* camera = Camera::main();
    if (!camera) return std::nullopt;
    const auto ray = camera->ScreenPointToRay(screenPoint);
    return ViewRay{ray.origin, ray.direction};
}

}  // namespace dravik
