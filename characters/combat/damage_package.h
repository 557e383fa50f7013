// characters/combat/damage_package.h
//
// What a hit carries from the attack to whatever it landed on ("OnHit",
// "DirectDamage"), and the owner and team every damage dealer remembers so
// its hits credit the right player and spare that player's team.
#pragma once

#include "engine/core/component.h"

#include <glm/vec3.hpp>

#include <string>

namespace dravik {

struct DamagePackage {
    glm::vec3 Position{0.f};   // ray: the hit point; sphere: the target's position
    glm::vec3 Direction{0.f};  // the attack's direction; its length becomes the dead body's push
    glm::vec3 Normal{0.f};     // ray: the surface normal; sphere: unit vector from the origin to the target
    int Damage = 0;            // before any body-part multiplier
    std::string ID;            // the attacker's id, "" for none
    std::string Team;          // the attacker's team, "" for none
};

class DamageBase : public Component {
    DRAVIK_COMPONENT(DamageBase, Component)
public:
    std::string OwnerID;
    std::string OwnerTeam;

    static void Reflect(Reflector<DamageBase>& r);
};

}  // namespace dravik
