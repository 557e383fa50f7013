/*
 * Picks a random point inside the area's scale, drops it to the ground with a ray and creates the
 * named template there. Spawn is the entry: it takes its position from SpawnPoint, which ends in
 * DetectGround, and then follows the networked or the local way of creating the object.
 */
#include "game/player_spawner.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/physics/physics.h"

#include <cmath>

namespace dravik {

DRAVIK_TYPE(PlayerSpawner)

namespace {
constexpr int kSceneGroup = 0;

// A whole offset from -h up to h - 1 for a side of `size`; 0 when h is 0.
int OffsetWithin(float size) {
    // Halved and cut toward zero: a side of 5 gives h = 2 and offsets -2 to 1, a side under 2
    // stays on the centre.
    const int h = static_cast<int>(std::trunc(size * 0.5f));
    return h > 0 ? Random::Range(-h, h) : 0;
}
}  // namespace

void PlayerSpawner::Reflect(Reflector<PlayerSpawner>& r) { r.Field("Offset", &PlayerSpawner::Offset); }

GameObject* PlayerSpawner::Spawn(const std::string& templateName, NetworkPlayer controller) {
    const glm::vec3 p = SpawnPoint();
    Log::Info("Spawn {}", templateName);
    const glm::quat none(1, 0, 0, 0);
    if (Network::isNetworked())
        return Network::Instantiate(templateName, p, none, kSceneGroup, controller);
    const GameObject* original = Templates::Find(templateName);
    // With no template found the result is null, so callers have to check it.
    return original ? Instantiate(original, p, none) : nullptr;
}

glm::vec3 PlayerSpawner::SpawnPoint() const {
    const glm::vec3 c = transform()->position();
    const glm::vec3 s = transform()->localScale();
    const int x = OffsetWithin(s.x);
    const int z = OffsetWithin(s.z);
    return DetectGround(c + glm::vec3(static_cast<float>(x), 0.f, static_cast<float>(z)));
}

glm::vec3 PlayerSpawner::DetectGround(const glm::vec3& p) const {
    RaycastHit hit;
    // The ray starts at the area's own height, so ground above it is not found; without a hit the
    // point comes back without Offset.
    if (Physics::Raycast(p, glm::vec3(0, -1, 0), hit, 1000.f)) return hit.point + Offset;
    return p;
}

}  // namespace dravik
