// characters/combat/hit_mark.h
//
// A collider that takes hits for its owner: a body part passes them to the
// DamageManager at the root of its hierarchy with its multiplier (a head
// hurts more), is pushed along the shot unless frozen, and shows a spark.
// On the zone layer it is there for shots alone, never in a capsule's way.
#pragma once

#include "characters/combat/damage_package.h"
#include "engine/core/component.h"
#include "engine/core/fields.h"

#include <glm/vec3.hpp>

namespace dravik {

class DamageManager;

class HitMark : public Component {
    DRAVIK_COMPONENT(HitMark, Component)
public:
    Ref<DamageManager> DamageManage;  // found at start on the hierarchy's root
    Ref<GameObject> HitFX;            // template of the spark; none shows nothing
    float DamageMult = 1.f;           // the damage dealt is truncated towards zero
    bool Freeze = false;              // when false a hit pushes the part 1 m along it

    static constexpr float kEffectLifeTime = 3.f;  // seconds
    // Body parts of a walking character live here: shots land on them,
    // walking capsules (their own and everyone else's) pass through them.
    static constexpr const char* kZoneLayer = "HitZone";

    static void Reflect(Reflector<HitMark>& r);
    void Awake() override;
    void Start() override;

    void OnHit(const DamagePackage& pack);
    void ParticleFX(const glm::vec3& position, const glm::vec3& normal);
    // `mult` x `damage` truncated towards zero, held to the range of an int.
    static int Scaled(float mult, int damage);
};

}  // namespace dravik
