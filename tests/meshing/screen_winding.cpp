/*
 * Projects three world points through a temporary camera and returns the sign of their turn on
 * screen as a cross product.
 */
#include "tests/meshing/screen_winding.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/camera.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace dravik::testing {

float ScreenWinding(glm::vec3 eye, glm::vec3 target, glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    GameObject* o = GameObject::Create("winding camera");
    Camera* cam = o->AddComponent<Camera>();
    const glm::vec3 dir = glm::normalize(target - eye);
    // An up vector parallel to the view leaves the rotation undefined, so steep views use Z.
    const glm::vec3 up = std::abs(dir.y) > 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    o->transform()->SetPosition(eye);
    o->transform()->SetRotation(glm::quatLookAtLH(dir, up));
    const glm::vec3 p = cam->WorldToScreenPoint(a), q = cam->WorldToScreenPoint(b), r = cam->WorldToScreenPoint(c);
    Scene::DestroyImmediate(o);
    // Clockwise (0,0), (0,1), (1,0) gives 0*0 - 1*1 = -1.
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
}

}  // namespace dravik::testing
