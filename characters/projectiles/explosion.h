// characters/projectiles/explosion.h
//
// A blast, once, at its first frame: every collider within `Radius` that no
// blocking scenery shields is pushed (when it has a body) and sent "OnHit"
// with damage falling off linearly from `Damage` at the centre to nothing at
// the edge. Every peer runs its own; only the host's (or the offline) damage
// counts. The object goes `Duration` seconds after the blast.
//
// Walking capsules are left out: the body parts inside them take the blast.
// What neither takes "OnHit" nor has a body (the ground) gets no sight ray,
// since nothing would change for it.
#pragma once

#include "characters/combat/damage_package.h"
#include "engine/core/fields.h"
#include "engine/physics/hit.h"
#include "engine/physics/layers.h"

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace dravik {

class Collider;

class Explosion : public DamageBase {
    DRAVIK_COMPONENT(Explosion, DamageBase)
public:
    float Duration = 3.f;  // seconds the object stays after its blast
    float Force = 100.f;   // the push (an impulse, N s at the centre) and the length of the hit direction
    float Radius = 30.f;   // metres
    int Damage = 100;      // at the centre
    std::vector<std::string> BlockerTag{"Scene"};  // colliders that shield what lies behind them

    // The push is an instant: an impulse does not depend on how long a
    // physics step is, which a force held for one step would.
    static constexpr ForceMode kPushMode = ForceMode::Impulse;
    static constexpr float kUpwardsModifier = 3.f;  // metres below the blast the push comes from
    static constexpr float kSightPastTarget = 0.2f; // metres the sight ray runs past a target's position
    static constexpr int kSightHits = 10;           // hits walked before a target counts as in sight

    static void Reflect(Reflector<Explosion>& r);
    void Awake() override;
    void Start() override;

    // Pushes and hits everything in reach. Start runs it once; calling it
    // again blasts again.
    void Blast();
    bool tagDestroyerCheck(const std::string& tag) const;  // an exact match in BlockerTag

private:
    // Whether `target`, `distance` metres away along `towards` (a unit
    // vector; zero when it sits on the blast), is not shielded.
    bool InSight(const glm::vec3& at, const Collider& target, const glm::vec3& towards, float distance);
    std::vector<Collider*> overlaps;
    std::vector<RaycastHit> hits;
    LayerMask blastLayers;  // everything but the walking capsules
};

}  // namespace dravik
