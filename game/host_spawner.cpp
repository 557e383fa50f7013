#include "game/host_spawner.h"

#include "characters/combat/damage_manager.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/templates.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/physics/physics.h"

namespace dravik {

DRAVIK_METHODS(HostSpawner, Msg(&HostSpawner::OnNetworkLoadedLevel))

namespace {
constexpr int kSceneGroup = 0;

}  // namespace

void HostSpawn::Reflect(Reflector<HostSpawn, HostSpawn>& r) {
    r.Field("Template", &HostSpawn::Template).Field("Position", &HostSpawn::Position).Field("Team", &HostSpawn::Team);
}

void HostSpawner::Reflect(Reflector<HostSpawner>& r) {
    r.Field("Spawns", &HostSpawner::Spawns).Field("GroundSearch", &HostSpawner::GroundSearch);
}

void HostSpawner::Start() {
    done.assign(Spawns.size(), false);
    // Offline nothing holds the scene back; a networked load says when it is over.
    if (!Network::isNetworked()) ready = true;
}

void HostSpawner::Update() {
    if (!ready || Finished() || Network::isClient()) return;
    for (size_t i = 0; i < Spawns.size(); ++i)
        if (!done[i] && TrySpawn(Spawns[i])) {
            done[i] = true;
            ++made;
        }
}

bool HostSpawner::TrySpawn(const HostSpawn& entry) {
    RaycastHit ground;
    if (!Physics::Raycast(entry.Position, glm::vec3(0.f, -1.f, 0.f), ground, GroundSearch)) return false;
    const glm::quat upright(1.f, 0.f, 0.f, 0.f);
    GameObject* object = nullptr;
    if (Network::isServer()) {
        object = Network::Instantiate(entry.Template, ground.point, upright, kSceneGroup);
    } else if (const GameObject* original = Templates::Find(entry.Template)) {
        object = Instantiate(original, ground.point, upright);
    }
    if (!object) {
        // A missing template never appears; trying again every frame would only repeat the line.
        Log::Warning("Game: the level's spawn of '{}' made nothing", entry.Template);
        return true;
    }
    if (auto* damageable = object->GetComponent<DamageManager>()) {
        if (!entry.Team.empty()) damageable->Team = entry.Team;
        // Initialised, the host streams team and health, so every peer, a
        // late joiner too, knows them.
        damageable->InitializeData();
    }
    return true;
}

}  // namespace dravik
