#include "building/spawn_hold.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "world/chunk_manager.h"

namespace dravik {

DRAVIK_TYPE(SpawnHold)

void SpawnHold::Reflect(Reflector<SpawnHold>& r) { r.Field("MaxDrop", &SpawnHold::MaxDrop); }

void SpawnHold::Start() {
    body = gameObject()->GetComponent<Rigidbody>();
    if (!body || GroundBelow()) return;
    body->isKinematic = true;
    holding = true;
}

void SpawnHold::FixedUpdate() {
    if (!holding || !GroundBelow()) return;
    holding = false;
    if (body) body->isKinematic = false;
}

// From just under the body's own colliders, so the ray never meets them;
// the no-collide layer is aimed at, never stood on.
bool SpawnHold::GroundBelow() const {
    glm::vec3 feet = transform()->position();
    for (const Collider* c : gameObject()->GetComponents<Collider>()) feet.y = std::min(feet.y, c->bounds().min().y);
    RaycastHit hit;
    return Physics::Raycast(feet - glm::vec3(0.f, 0.01f, 0.f), {0.f, -1.f, 0.f}, hit, MaxDrop,
                            LayerMask::All().Without(kNoCollideLayer));
}

}  // namespace dravik
