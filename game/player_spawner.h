// game/player_spawner.h
//
// A spawn area of a level: its position is the centre, its scale the size
// along x and z. A spawn lands on the ground at a whole-unit offset inside
// it, created over the network when the game is networked.
#pragma once

#include "engine/core/component.h"
#include "engine/net/network_player.h"

#include <glm/vec3.hpp>

#include <string>

namespace dravik {

class PlayerSpawner : public Component {
    DRAVIK_COMPONENT(PlayerSpawner, Component)
public:
    glm::vec3 Offset{0.f, 1.f, 0.f};  // metres above the ground point

    static void Reflect(Reflector<PlayerSpawner>& r);
    // Networked, `controller` is the player that will drive the character.
    GameObject* Spawn(const std::string& templateName, NetworkPlayer controller = NetworkPlayer(0));
    glm::vec3 SpawnPoint() const;
    glm::vec3 DetectGround(const glm::vec3& p) const;
};

}  // namespace dravik
