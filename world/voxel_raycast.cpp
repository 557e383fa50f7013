// Engine::VoxelRaycast: a physics ray, then the voxel behind the face it hit.
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "world/chunk.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/voxel.h"

#include <array>

namespace dravik {

namespace {

// Hits one look gathers when it sees through its player: the capsule and
// the body parts, and what lies beyond them.
constexpr int kLookHits = 16;

// The chunk a collider belongs to: its own object, or the parent of a
// chunk's secondary object.
Chunk* ChunkOf(GameObject* object) {
    if (!object) return nullptr;
    if (Chunk* c = object->GetComponent<Chunk>()) return c;
    if (!object->GetComponent<ChunkExtension>()) return nullptr;
    Transform* parent = object->transform()->parent();
    return parent ? parent->gameObject()->GetComponent<Chunk>() : nullptr;
}

// The nearest hit outside `ignoring`'s hierarchy.
bool NearestHit(const glm::vec3& from, const glm::vec3& along, float range, const Transform* ignoring,
                RaycastHit& out) {
    if (!ignoring) return Physics::Raycast(from, along, out, range);
    std::array<RaycastHit, kLookHits> hits;
    RayQuery q;
    q.origin = from;
    q.direction = along;
    q.maxDistance = range;
    const int count = Physics::RaycastAll(q, hits);  // nearest first
    for (int i = 0; i < count; ++i)
        if (!hits[i].collider || !hits[i].collider->transform()->IsChildOf(ignoring)) {
            out = hits[i];
            return true;
        }
    return false;
}

}  // namespace

std::optional<VoxelInfo> Engine::VoxelRaycast(const glm::vec3& origin, const glm::vec3& direction, float range,
                                              bool ignoreTransparent, const Transform* ignoring) {
    glm::vec3 from = origin, along = direction;
    // A ray that meets a see-through block carries on straight down from just
    // below the hit, whatever its first direction; a loop instead of a call
    // keeps a tall stack of glass from going deep.
    for (;;) {
        RaycastHit hit;
        if (!(range > 0.f) || !NearestHit(from, along, range, ignoring, hit)) return std::nullopt;
        Chunk* chunk = ChunkOf(hit.collider ? hit.collider->gameObject() : nullptr);
        if (!chunk) return std::nullopt;
        const Index index = chunk->PositionToVoxelIndex(hit.point, hit.normal, false);
        if (ignoreTransparent) {
            const Voxel* type = GetVoxelType(chunk->GetVoxel(index));
            if (!type || type->VTransparency != Transparency::solid) {
                from = hit.point - glm::vec3(0.f, 0.5f, 0.f);
                along = glm::vec3(0.f, -1.f, 0.f);
                range -= hit.distance;
                continue;
            }
        }
        return VoxelInfo(index, chunk->PositionToVoxelIndex(hit.point, hit.normal, true), chunk);
    }
}

std::optional<VoxelInfo> Engine::VoxelRaycast(const Ray& ray, float range, bool ignoreTransparent,
                                              const Transform* ignoring) {
    return VoxelRaycast(ray.origin, ray.direction, range, ignoreTransparent, ignoring);
}

}  // namespace dravik
