// characters/projectiles/projectile.h
//
// A thrown object (a grenade): it flies under physics on its owner's peer
// for `Duration` seconds, the owner streams where it is to the others, whose
// copies are kinematic and only follow, and where it ends every peer leaves
// its own `Spawn` (the explosion) with the thrower's id and team.
//
// Only an end the owner announced leaves anything: the owner marks the end
// with a reliable call before its network destroy, which arrives first. A
// grenade removed any other way (its thrower leaving, a level load, the game
// quitting) vanishes quietly, so a leaving player's grenades blow up nowhere.
#pragma once

#include "characters/combat/damage_package.h"
#include "engine/core/fields.h"
#include "engine/net/net_codec.h"
#include "engine/net/network_player.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <string>
#include <string_view>

namespace dravik {

class NetworkView;

class Projectile : public DamageBase {
    DRAVIK_COMPONENT(Projectile, DamageBase)
public:
    float Duration = 3.f;   // seconds of flight on the owner's peer
    Ref<GameObject> Spawn;  // left where it ends; none leaves nothing
    float timeTemp = 0.f;   // when the flight began
    Ref<NetworkView> networkViewer;
    bool isQuitting = false;

    static constexpr int kGroup = 3;  // network group of thrown and used items

    static void Reflect(Reflector<Projectile>& r);
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationQuit() override { isQuitting = true; }

    // Creates a thrown object from a template, offline locally, networked on
    // every peer and owned by this one, and names its thrower. Null when the
    // template is missing, has no Projectile or the network refuses it.
    static Projectile* Throw(std::string_view templateName, const glm::vec3& position, const glm::quat& rotation,
                             const std::string& id, const std::string& team);

    // Ends the flight on the peer that drives it: marks the end on every
    // peer, then removes the object everywhere. A second call does nothing.
    void OnDead();

    // ---- remote calls (only the owner sends them) ----
    // Where the owner's copy is, every owner frame. The thrower is the
    // sender the server saw, whatever `id` says.
    void PositionUpdate(const glm::vec3& position, const glm::quat& rotation, const std::string& id,
                        const NetworkMessageInfo& info);
    // The owner's end of the flight, at its last place: this copy explodes
    // when it is removed.
    void EndFlight(const glm::vec3& position, const glm::quat& rotation, const NetworkMessageInfo& info);

    // Whether this copy's end was announced (by its own timer or its owner).
    bool Ended() const { return ended; }

private:
    static bool Networked();
    bool Drives() const;  // the owner's copy, or any copy offline
    // The thrower is the player the call came from; its team is that
    // player's character's ("" when it has none).
    void TakeOwner(NetworkPlayer sender);
    void LeaveSpawn();
    bool ended = false;
    bool ownerTaken = false;
};

}  // namespace dravik
