// game/host_spawner.h
//
// Puts a level's shared props and targets in place: the host (or the device
// itself offline) makes each listed template once, on the ground below its
// position, across the network so that every peer, a late joiner included,
// has the same object. Clients make nothing: they receive the host's.
#pragma once

#include "engine/core/component.h"
#include "engine/core/fields.h"

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace dravik {

struct HostSpawn {
    std::string Template;     // template name, as the network names it
    glm::vec3 Position{0.f};  // the object lands on the ground below this point
    std::string Team;         // given to its DamageManager; "" leaves the template's

    static void Reflect(Reflector<HostSpawn, HostSpawn>& r);
};

class HostSpawner : public Component {
    DRAVIK_COMPONENT(HostSpawner, Component)
public:
    std::vector<HostSpawn> Spawns;
    float GroundSearch = 100.f;  // metres below an entry's position the ground may lie

    static void Reflect(Reflector<HostSpawner>& r);
    void Start() override;
    void Update() override;
    // The networked load is over: the scene group sends again.
    void OnNetworkLoadedLevel() { ready = true; }

    bool Finished() const { return made == Spawns.size(); }

private:
    // An entry whose ground is not there yet (chunks still coming) waits.
    bool TrySpawn(const HostSpawn& entry);

    std::vector<bool> done;
    size_t made = 0;
    bool ready = false;
};

}  // namespace dravik
