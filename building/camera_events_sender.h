// building/camera_events_sender.h
//
// Turns the pointer into block events: every frame a ray from the main
// camera finds the aimed block and the VoxelEvents handler on this object
// hears OnLook and the pointer buttons' down, up and hold on it. Nothing
// aimed at hides the block marker and sends no button event.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"

#include <glm/vec3.hpp>

namespace dravik {

class CameraEventsSender : public Component {
    DRAVIK_COMPONENT(CameraEventsSender, Component)
public:
    float Range = 0.f;  // blocks
    Ref<GameObject> SelectedBlockGraphics;  // the scene's "selected block graphics"

    // The reach of the cursor ray: anything on screen.
    static constexpr float kCursorRange = 9999.9f;

    static void Reflect(Reflector<CameraEventsSender>& r);
    void Awake() override;
    void Update() override;

private:
    void CameraLookEvents();
    void MouseCursorEvents();
    void SendEvents(const glm::vec3& screenPoint, float range);
    void TrackUiPresses();

    // A press that began over a canvas control belongs to the UI until it
    // is released: clicking a palette cell must not also build behind it.
    bool uiPress[3] = {false, false, false};
};

}  // namespace dravik
