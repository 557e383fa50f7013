/*
 * Makes an object the tagged main camera, returned as Component to spare callers the camera
 * header.
 */
#include "engine/core/game_object.h"
#include "engine/render/camera.h"

namespace dravik::testing {

Component* AddMainCamera(GameObject* on) {
    on->tag = "MainCamera";
    return on->AddComponent<Camera>();
}

}  // namespace dravik::testing
