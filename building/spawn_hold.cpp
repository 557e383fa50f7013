#include "building/spawn_hold.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "world/chunk.h"
#include "world/chunk_manager.h"
#include "world/engine.h"

#include <algorithm>
#include <cstdlib>

namespace dravik {

DRAVIK_TYPE(SpawnHold)

void SpawnHold::Reflect(Reflector<SpawnHold>& r) { r.Field("MaxDrop", &SpawnHold::MaxDrop); }

void SpawnHold::Start() {
    body = gameObject()->GetComponent<Rigidbody>();
    if (!body) return;
    body->isKinematic = true;
    holding = true;
    FixedUpdate();
}

// Once there is ground, the body is set down just above it: a long fall onto
// a chunk's thin collision surface could pass through it in one step.
void SpawnHold::FixedUpdate() {
    if (!holding) return;
    float drop = 0.f;
    if (!GroundBelow(drop)) return;
    holding = false;
    body->isKinematic = false;
    body->SetVelocity(glm::vec3(0.f));
    transform()->SetPosition(transform()->position() - glm::vec3(0.f, std::max(0.f, drop - kClearance), 0.f));
}

// From just under the body's own colliders, so the ray never meets them;
// the no-collide layer is aimed at, never stood on. Ground counts only when
// every chunk between the feet and the hit is meshed: a chunk without its
// collision yet would let the ray through to a cave ceiling far below.
bool SpawnHold::GroundBelow(float& drop) const {
    glm::vec3 feet = transform()->position();
    for (const Collider* c : gameObject()->GetComponents<Collider>()) feet.y = std::min(feet.y, c->bounds().min().y);
    RaycastHit hit;
    if (!Physics::Raycast(feet - glm::vec3(0.f, 0.01f, 0.f), {0.f, -1.f, 0.f}, hit, MaxDrop,
                          LayerMask::All().Without(kNoCollideLayer)))
        return false;
    const Index top = Engine::PositionToChunkIndex(feet), bottom = Engine::PositionToChunkIndex(hit.point);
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
