#include "building/camera_events_sender.h"

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/type_info.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/event_system.h"
#include "world/engine.h"
#include "world/voxel_events.h"

namespace dravik {

DRAVIK_TYPE(CameraEventsSender)

void CameraEventsSender::Reflect(Reflector<CameraEventsSender>& r) {
    r.Field("Range", &CameraEventsSender::Range);
    r.Field("SelectedBlockGraphics", &CameraEventsSender::SelectedBlockGraphics);
}

void CameraEventsSender::Awake() {
    if (Range <= 0.f) {
        Log::Warning("Kubrel: CameraEventSender.Range must be greater than 0. Setting Range to 5.");
        Range = 5.f;
    }
    SelectedBlockGraphics = GameObject::Find("selected block graphics");
}

void CameraEventsSender::Update() {
    TrackUiPresses();
    if (Engine::SendCameraLookEvents) CameraLookEvents();
    if (Engine::SendCursorEvents) MouseCursorEvents();
}

// Any canvas graphic that takes the pointer counts, the palette's backdrop
// as much as its buttons.
void CameraEventsSender::TrackUiPresses() {
    const glm::vec3 pointer = Input::mousePosition();
    for (int button = 0; button < 3; ++button) {
        if (Input::GetMouseButtonDown(button)) uiPress[button] = EventSystem::Raycast({pointer.x, pointer.y}) != nullptr;
        else if (!Input::GetMouseButton(button) && !Input::GetMouseButtonUp(button)) uiPress[button] = false;
    }
}

// The engine's own pointer: the window centre while the cursor is locked,
// so the view ray goes through the crosshair.
void CameraEventsSender::CameraLookEvents() { SendEvents(Input::mousePosition(), Range); }

// The pointer as the touch layer reports it; on desktop the same pointer.
void CameraEventsSender::MouseCursorEvents() { SendEvents(Input::mousePosition(), kCursorRange); }

void CameraEventsSender::SendEvents(const glm::vec3& screenPoint, float range) {
    const Camera* camera = Camera::main();
    // The player's own body never hides a block from its own eyes.
    const auto hit = camera ? Engine::VoxelRaycast(camera->ScreenPointToRay(screenPoint), range, false, transform())
                            : std::nullopt;
    if (!hit) {
        if (SelectedBlockGraphics)
            if (auto* renderer = SelectedBlockGraphics->GetComponent<Renderer>()) renderer->SetEnabled(false);
        return;
    }
    VoxelEvents* events = gameObject()->GetComponent<VoxelEvents>();
    if (!events) return;
    events->OnLook(*hit);
    for (int button = 0; button < 3; ++button) {
        if (uiPress[button]) continue;
        if (Input::GetMouseButtonDown(button)) events->OnMouseDown(button, *hit);
        if (Input::GetMouseButtonUp(button)) events->OnMouseUp(button, *hit);
        if (Input::GetMouseButton(button)) events->OnMouseHold(button, *hit);
    }
}

}  // namespace dravik
