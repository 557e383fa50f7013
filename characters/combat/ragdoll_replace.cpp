/*
 * Waits for a corpse to settle, then takes it out of the simulation for good. Start stamps the
 * time and picks the part to watch, Update polls that part each frame, and Freeze strips the
 * physics and then the component itself.
 */
#include "characters/combat/ragdoll_replace.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace dravik {

DRAVIK_TYPE(RagdollReplace)

void RagdollReplace::Reflect(Reflector<RagdollReplace>& r) {
    r.Field("DisableDelay", &RagdollReplace::DisableDelay);
    r.Field("RootRagdoll", &RagdollReplace::RootRagdoll);
}

void RagdollReplace::Start() {
    timeTemp = Time::time();
    if (!RootRagdoll) FindRoot(*transform());
}

// The first child with a body ends the search at its level; a child
// without one is searched first, and a later find replaces an earlier one.
void RagdollReplace::FindRoot(Transform& parent) {
    for (Transform* child : parent.children()) {
        if (child->gameObject()->GetComponent<Rigidbody>()) {
            RootRagdoll = child->gameObject();
            return;
        }
        FindRoot(*child);
    }
}

void RagdollReplace::Update() {
    if (Time::time() - timeTemp < DisableDelay) return;
    // With no part found, or one without a body, the delay alone decides.
    if (RootRagdoll)
        if (const Rigidbody* rb = RootRagdoll->GetComponent<Rigidbody>()) {
            const glm::vec3 v = rb->velocity();
            // Squares are compared, so no root is needed: 0.3 m/s gives 0.09 and waits, 0.05 gives
            // 0.0025 and passes.
            if (v.x * v.x + v.y * v.y + v.z * v.z > kRestingSpeedSquared) return;
        }
    Freeze();
}

void RagdollReplace::Freeze() {
    GameObject* body = gameObject();
    for (Rigidbody* rb : body->GetComponentsInChildren<Rigidbody>(true)) rb->isKinematic = true;
    for (Collider* c : body->GetComponentsInChildren<Collider>(true)) Scene::Destroy(c);
    // Update has nothing left to watch once the bodies are kinematic.
    Scene::Destroy(this);
}

}  // namespace dravik
