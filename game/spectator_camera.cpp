/*
 * Aims a camera at a followed object and keeps it at a fixed offset. Awake installs a static hook
 * that passes dead bodies to LookingAtObject, and Update turns the object's position into a
 * rotation and a place. Active switches camera and listener together, but Update does not ask
 * whether they are on.
 */
#include "game/spectator_camera.h"

#include "characters/combat/damage_manager.h"
#include "characters/combat/ragdoll_replace.h"
#include "engine/audio/audio_source.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/render/camera.h"

#include <glm/gtc/quaternion.hpp>

namespace dravik {

DRAVIK_METHODS(SpectreCamera, Msg(&SpectreCamera::LookingAtObject));

void SpectreCamera::Reflect(Reflector<SpectreCamera>& r) {
    r.Field("PositionOffset", &SpectreCamera::PositionOffset);
    r.Field("LookAtObject", &SpectreCamera::LookAtObject);
    r.Field("useragdoll", &SpectreCamera::useragdoll);
}

void SpectreCamera::Awake() {
    // A body a character leaves behind is looked at by the level's camera.
    DamageManager::lookAfterDead = [](GameObject& body) {
        // The hook captures nothing and searches the scene for each body, so it does not hold on
        // to this instance.
        if (SpectreCamera* spectre = Scene::FindObjectOfType<SpectreCamera>()) spectre->LookingAtObject(&body);
    };
    camera = gameObject()->GetComponent<Camera>();
    audioList = gameObject()->GetComponent<AudioListener>();
    if (audioList && camera) audioList->SetEnabled(camera->enabled());
}

void SpectreCamera::Start() { LookAtPosition = transform()->position() + transform()->forward() * 10.f; }

void SpectreCamera::Active(bool on) {
    if (camera) camera->SetEnabled(on);
    if (audioList) audioList->SetEnabled(on);
}

bool SpectreCamera::IsActive() const { return camera && camera->enabled(); }

void SpectreCamera::LookingAtObject(GameObject* object) {
    LookAtObject = object;
    // The root belongs to the previous body; kept, it would go on being followed.
    ragdollRoot = nullptr;
}

Transform* SpectreCamera::Followed() {
    // Tried again at each call until the ragdoll reports its root; until then the object's own
    // transform is used. LookAtObject must be set before the call.
    if (useragdoll && !ragdollRoot)
        if (const RagdollReplace* ragdoll = LookAtObject->GetComponent<RagdollReplace>()) ragdollRoot = ragdoll->RootRagdoll;
    return ragdollRoot ? ragdollRoot->transform() : LookAtObject->transform();
}

void SpectreCamera::Update() {
    lookAtSomething = false;
    if (LookAtObject) {
        lookAtSomething = true;
        LookAtPosition = Followed()->position();
    }
    if (!lookAtSomething) return;
    Transform* t = transform();
    const glm::vec3 toTarget = LookAtPosition - t->position();
    // Normalising a vector of almost no length would give an unusable direction, so the turn is
    // skipped below 0.0001 units.
    if (glm::dot(toTarget, toTarget) > 1e-8f) {
        const glm::quat look = glm::quatLookAtLH(glm::normalize(toTarget), glm::vec3(0, 1, 0));
        // A frame of 0.02 s covers 0.2 of the turn, and 0.1 s or more covers all of it. The blend
        // is linear, so the result needs normalising.
        t->SetRotation(glm::normalize(glm::lerp(t->rotation(), look, glm::min(1.f, Time::deltaTime() * 10.f))));
    }
    t->SetPosition(LookAtPosition + PositionOffset);
}

}  // namespace dravik
