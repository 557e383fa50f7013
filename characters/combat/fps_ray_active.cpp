/*
 * Finds colliders along rays or inside a sphere and sends messages to their objects. Piercing
 * shots fill `hits` through AllAlong, thin it in place in AcceptedHits and then send "OnHit" from
 * near to far; the sphere path fills `overlaps` and keeps what InCone lets through. The test
 * variants use the same filters but send nothing, and the look and use rays take AllAlong's result
 * unfiltered. Both buffers are reused by the next query, so only the entries below the latest
 * returned count are current.
 */
#include "characters/combat/fps_ray_active.h"

#include "characters/character_system.h"
#include "characters/combat/damage_package.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"

#include <algorithm>

namespace dravik {

DRAVIK_TYPE(FPSRayActive)

void FPSRayActive::Reflect(Reflector<FPSRayActive>& r) {
    r.Field("Sorting", &FPSRayActive::Sorting);
    r.Field("IgnoreTag", &FPSRayActive::IgnoreTag);
    r.Field("DestroyerTag", &FPSRayActive::DestroyerTag);
}

void FPSRayActive::Awake() {
    // The buffers are given their full size, not just reserved, because the queries write into
    // existing elements and their size is the room for results.
    hits.resize(kRayCapacity);
    overlaps.resize(kOverlapCapacity);
    // Taking the capsule layer out of the mask keeps capsules from using up places among the 64
    // hits a ray can report.
    shotLayers = LayerMask::All().Without(Physics::NameToLayer(kCapsuleLayer));
}

bool FPSRayActive::tagCheck(const std::string& tag) const {
    return std::find(IgnoreTag.begin(), IgnoreTag.end(), tag) == IgnoreTag.end();
}

bool FPSRayActive::tagDestroyerCheck(const std::string& tag) const {
    return std::find(DestroyerTag.begin(), DestroyerTag.end(), tag) != DestroyerTag.end();
}

int FPSRayActive::AllAlong(const glm::vec3& origin, const glm::vec3& direction, float length) {
    if (hits.empty()) hits.resize(kRayCapacity);  // a template's copy before Awake
    RayQuery q;
    q.origin = origin;
    q.direction = direction;
    q.maxDistance = length;
    q.layers = shotLayers;
    return Physics::RaycastAll(q, hits);
}

bool FPSRayActive::Accepts(const RaycastHit& hit) const {
    if (!hit.collider) return false;
    // The walking capsule wraps the body parts: a shot goes through it to
    // the part it aims at, or it would spend a pierce on every character.
    // On its own layer the ray never even tests it; this catches the rest.
    if (dynamic_cast<const CharacterController*>(hit.collider)) return false;
    const GameObject* object = hit.collider->gameObject();
    if (!tagCheck(object->tag)) return false;
    Transform* self = transform();
    // Comparing roots rules out the attacker's whole hierarchy, such as its own body parts and
    // anything it carries, not just this object.
    return object != gameObject() && hit.collider->transform()->root() != self->root();
}

int FPSRayActive::AcceptedHits(const glm::vec3& origin, const glm::vec3& direction, float size) {
    const int found = AllAlong(origin, direction, size);
    // RaycastAll hands them nearest first; keep that order while dropping.
    int kept = 0;
    // Compacts in place: if hits 0 and 2 of four are refused, hits 1 and 3 move to places 0 and 1
    // and the result is 2. `kept` never passes `i`, so no unread hit is overwritten.
    for (int i = 0; i < found; ++i)
        if (Accepts(hits[i])) hits[kept++] = hits[i];
    return kept;
}

// `hitmax` counts per ray, not per call: eight directions with a `hitmax` of 2 can send up to
// sixteen messages. Each target gets the full damage, however many the ray has already pierced.
bool FPSRayActive::ShootRay(const glm::vec3& origin, std::span<const glm::vec3> direction, int damage, float size,
                            int hitmax, const std::string& id, const std::string& team) {
    bool hitSomething = false;
    DamagePackage pack;
    pack.Damage = damage;
    pack.ID = id;
    pack.Team = team;
    for (const glm::vec3& d : direction) {
        if (hitmax <= 0) break;
        const int accepted = AcceptedHits(origin, d, size);
        pack.Direction = d;
        for (int j = 0; j < accepted && j < hitmax; ++j) {
            const RaycastHit& hit = hits[j];
            // Read before the message goes out, so nothing the receiver does to its object can
            // change whether the ray stops. The stopping object is itself hit: with a wall second
            // in line and a `hitmax` of 5, the first target and the wall get "OnHit" and nothing
            // behind them does.
            const bool stops = tagDestroyerCheck(hit.collider->gameObject()->tag);
            pack.Position = hit.point;
            pack.Normal = hit.normal;
            hit.collider->gameObject()->SendMessage("OnHit", pack);
            hitSomething = true;
            if (stops) break;
        }
    }
    return hitSomething;
}

bool FPSRayActive::ShootRayTest(const glm::vec3& origin, std::span<const glm::vec3> direction, int damage,
                                float size, int hitmax, const std::string& id, const std::string& team) {
    if (hitmax <= 0) return false;
    // One accepted hit on any ray settles the answer, so the remaining rays aren't cast.
    for (const glm::vec3& d : direction)
        if (AcceptedHits(origin, d, size) > 0) return true;
    return false;
}

// Tests the direction to the collider's transform position, not to its nearest surface. With a
// unit `forward`, a `dot` of 0.5 accepts up to 60 degrees to either side and 0 accepts the front
// half. A `forward` of length 2 with 0.5 behaves like 0.25, about 75 degrees.
bool FPSRayActive::InCone(const glm::vec3& origin, const glm::vec3& position, const glm::vec3& forward, float dot,
                          glm::vec3& towards) {
    towards = SafeNormalize(position - origin);
    // A target standing on the origin has no direction: it is as hit as one can be.
    if (towards == glm::vec3(0.f)) return true;
    return glm::dot(towards, forward) >= dot;
}

// Shared by Overlap and OverlapTest, with `send` telling them apart. The tag lists aren't
// consulted here, and `forward` serves both as the cone's axis and as the direction passed on in
// the package.
bool FPSRayActive::SphereHits(const glm::vec3& origin, const glm::vec3& forward, int damage, float size, float dot,
                              const std::string& id, const std::string& team, bool send) {
    if (overlaps.empty()) overlaps.resize(kOverlapCapacity);
    const int found = Physics::OverlapSphere(origin, size, overlaps);
    bool hitSomething = false;
    DamagePackage pack;
    pack.Direction = forward;
    pack.Damage = damage;
    pack.ID = id;
    pack.Team = team;
    for (int i = 0; i < found; ++i) {
        Collider* c = overlaps[i];
        Transform* t = c->transform();
        // The second test covers the attacker's own parts when this component sits on the root of
        // its hierarchy.
        if (c->gameObject() == gameObject() || t->root() == transform()) continue;
        Log::Debug("Damage: overlap reaches '{}'", t->root()->gameObject()->name);
        glm::vec3 towards;
        if (!InCone(origin, t->position(), forward, dot, towards)) continue;
        hitSomething = true;
        // A test needs only one collider in the cone, so it ends before any message is sent.
        if (!send) return true;
        pack.Position = t->position();
        // This is the zero vector when the target stands exactly on the origin, so a receiver
        // can't count on unit length.
        pack.Normal = towards;
        c->gameObject()->SendMessage("OnHit", pack);
    }
    return hitSomething;
}

bool FPSRayActive::Overlap(const glm::vec3& origin, const glm::vec3& forward, int damage, float size, float dot,
                           const std::string& id, const std::string& team) {
    return SphereHits(origin, forward, damage, size, dot, id, team, true);
}

bool FPSRayActive::OverlapTest(const glm::vec3& origin, const glm::vec3& forward, int damage, float size, float dot,
                               const std::string& id, const std::string& team) {
    return SphereHits(origin, forward, damage, size, dot, id, team, false);
}

// Works from the single hit Physics::Raycast reports, with fixed range and damage and without the
// tag and capsule checks of the piercing rays. If that hit is this very object the shot ends there
// and returns false.
bool FPSRayActive::ShootRayOnce(const glm::vec3& origin, const glm::vec3& direction, const std::string& id,
                                const std::string& team) {
    RaycastHit hit;
    if (!Physics::Raycast(origin, direction, hit, kShotOnceRange) || !hit.collider ||
        hit.collider->gameObject() == gameObject())
        return false;
    DamagePackage pack{hit.point, direction, hit.normal, kShotOnceDamage, id, team};
    hit.collider->gameObject()->SendMessage("OnHit", pack);
    return true;
}

// Every collider found gets the message, whatever its tag, so an object with two colliders on the
// ray is told twice.
void FPSRayActive::CheckingRay(const glm::vec3& origin, const glm::vec3& direction) {
    const int found = AllAlong(origin, direction, kReach);
    for (int i = 0; i < found; ++i)
        if (hits[i].collider) hits[i].collider->gameObject()->SendMessage("GetInfo");
}

void FPSRayActive::ActiveRay(const glm::vec3& origin, const glm::vec3& direction) {
    // Receivers take the character's object: dispatch matches the type exactly.
    CharacterSystem* character = gameObject()->GetComponentInParent<CharacterSystem>();
    // Without a character above it, this object itself is named as the one picking up, so
    // receivers are still given an object.
    GameObject* actor = character ? character->gameObject() : gameObject();
    const int found = AllAlong(origin, direction, kReach);
    for (int i = 0; i < found; ++i)
        if (hits[i].collider) hits[i].collider->gameObject()->SendMessage("Pickup", actor);
}

}  // namespace dravik
