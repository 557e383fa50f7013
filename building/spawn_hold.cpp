#include "building/spawn_hold.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/walking_motor.h"
#include "world/chunk.h"
#include "world/chunk_manager.h"
#include "world/engine.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace dravik {

DRAVIK_TYPE(SpawnHold)

void SpawnHold::Reflect(Reflector<SpawnHold>& r) { r.Field("MaxDrop", &SpawnHold::MaxDrop); }

void SpawnHold::Start() {
    motor = gameObject()->GetComponent<WalkingMotor>();
    if (!motor) body = gameObject()->GetComponent<Rigidbody>();
    if (!motor && !body) return;
    holding = true;
    FixedUpdate();
}

// Once there is ground, the player is set down just above it: a long fall
// onto a chunk's thin collision surface could pass through it in one step.
// Made with its feet in the ground (a spawn point inside a hill), it is
// lifted onto it: a capsule left there is pushed out by the physics, down
// as readily as up, fast enough to count as a deadly fall.
void SpawnHold::FixedUpdate() {
    if (!holding) return;
    Keep();
    float drop = 0.f;
    if (!GroundBelow(drop)) return;
    holding = false;
    LetGo();
    transform()->SetPosition(transform()->position() - glm::vec3(0.f, drop - kClearance, 0.f));
}

// Every step, not once: the character switches its own motor on when it
// finds it drives, without knowing the player is held.
void SpawnHold::Keep() {
    if (motor) {
        motor->SetEnabled(false);
        motor->SetVelocity(glm::vec3(0.f));
    } else if (body) {
        body->isKinematic = true;
    }
}

void SpawnHold::LetGo() {
    if (motor) {
        motor->SetVelocity(glm::vec3(0.f));
        motor->SetEnabled(true);
    } else if (body) {
        body->isKinematic = false;
        body->SetVelocity(glm::vec3(0.f));
    }
}

// From the top of the body down, past its own colliders (the capsule, and
// the body parts a shot lands on): a body resting on the ground (a saved
// character comes back where it stood) has its feet on the surface or a hair
// into it, and one made in a hill has them deep in it, where a ray from
// under the feet, or from the middle, starts inside the ground and never
// meets it. The no-collide layer is aimed at, never stood on. Ground
// counts only when every chunk between the feet and the hit is meshed: a
// chunk without its collision yet would let the ray through to a cave
// ceiling far below.
bool SpawnHold::GroundBelow(float& drop) const {
    const auto colliders = gameObject()->GetComponents<Collider>();
    if (colliders.empty()) return false;
    float low = colliders.front()->bounds().min().y, high = colliders.front()->bounds().max().y;
    for (const Collider* c : colliders) low = std::min(low, c->bounds().min().y), high = std::max(high, c->bounds().max().y);
    const glm::vec3 feet{transform()->position().x, low, transform()->position().z};
    RayQuery down;
    down.origin = {feet.x, high, feet.z};
    down.direction = {0.f, -1.f, 0.f};
    down.maxDistance = MaxDrop + (down.origin.y - feet.y);
    // Only what the body meets is ground: another player's body parts, which capsules pass through, are not.
    down.layers = Layers::CollidesWith(gameObject()->layer()).Without(kNoCollideLayer);
    std::array<RaycastHit, kProbeHits> hits;
    const int count = Physics::RaycastAll(down, hits);
    const RaycastHit* ground = nullptr;
    for (int i = 0; i < count && !ground; ++i)
        if (!hits[i].collider->transform()->IsChildOf(transform())) ground = &hits[i];
    if (!ground) return false;
    const RaycastHit hit = *ground;
    const Index top = Engine::PositionToChunkIndex({feet.x, std::max(feet.y, hit.point.y), feet.z});
    const Index bottom = Engine::PositionToChunkIndex(hit.point);
    if (!ChunkManager::Chunks.empty()) {
        for (int y = top.y; y >= bottom.y; --y) {
            const Chunk* c = ChunkManager::GetChunkComponent(top.x, y, top.z);
            if (!c && std::abs(y) > Engine::HeightRange) continue;  // above the world: never spawned
            if (!c || (c->Fresh && !c->HasRenderMesh())) return false;
        }
    }
    drop = feet.y - hit.point.y;
    return true;
}

}  // namespace dravik
