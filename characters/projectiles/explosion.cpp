#include "characters/projectiles/explosion.h"

#include "characters/combat/fps_ray_active.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/methods.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"

#include <algorithm>

namespace dravik {

DRAVIK_TYPE(Explosion)

void Explosion::Reflect(Reflector<Explosion>& r) {
    r.Field("Duration", &Explosion::Duration);
    r.Field("Force", &Explosion::Force);
    r.Field("Radius", &Explosion::Radius);
    r.Field("Damage", &Explosion::Damage);
    r.Field("BlockerTag", &Explosion::BlockerTag);
}

void Explosion::Awake() {
    // A 30 m blast over a built-up yard reaches as many colliders as a cone
    // in a crowd is sized for; a full buffer would drop the rest silently.
    overlaps.resize(FPSRayActive::kOverlapCapacity);
    hits.resize(FPSRayActive::kRayCapacity);
    // Walking capsules wrap the body parts, which take the blast; the
    // capsules take nothing and shield nothing, as they do for shots.
    blastLayers = LayerMask::All().Without(Physics::NameToLayer(FPSRayActive::kCapsuleLayer));
}

void Explosion::Start() {
    Blast();
    Scene::Destroy(gameObject(), Duration);
}

bool Explosion::tagDestroyerCheck(const std::string& tag) const {
    return std::find(BlockerTag.begin(), BlockerTag.end(), tag) != BlockerTag.end();
}

bool Explosion::InSight(const glm::vec3& at, const Collider& target, const glm::vec3& towards, float distance) {
    // Nothing lies between a blast and what it sits on.
    if (towards == glm::vec3(0.f)) return true;
    RayQuery q;
    q.origin = at;
    q.direction = towards;
    q.maxDistance = distance + kSightPastTarget;
    q.layers = blastLayers;
    // Most targets are decided by the nearest hit alone (the target itself,
    // or a wall), which the nearest-hit ray finds without testing what lies
    // behind it; only an ordinary object in front needs the whole walk.
    RaycastHit nearest;
    if (!Physics::Raycast(q, nearest)) return true;
    if (const Collider* c = nearest.collider; c && c->gameObject() != gameObject()) {
        if (c->gameObject() == target.gameObject()) return true;
        if (tagDestroyerCheck(c->gameObject()->tag)) return false;
    }
    const int found = Physics::RaycastAll(q, hits);
    // RaycastAll hands them nearest first.
    int walked = 0;
    for (int i = 0; i < found && walked < kSightHits; ++i) {
        const Collider* c = hits[i].collider;
        if (!c || c->gameObject() == gameObject()) continue;
        if (c->gameObject() == target.gameObject()) return true;
        if (tagDestroyerCheck(c->gameObject()->tag)) return false;
        ++walked;
    }
    return true;
}

namespace {
// Whether a script on the object takes "OnHit". What neither hears the blast
// nor has a body to push (the ground, walls) is not worth a sight ray.
bool HearsHits(const GameObject& object) {
    for (const auto& c : object.Components()) {
        const MethodTable* table = c->GetType().methods;
        if (table && !c->IsDestroyPending() && table->Find("OnHit")) return true;
    }
    return false;
}
}  // namespace

void Explosion::Blast() {
    const glm::vec3 at = transform()->position();
    const int found = Physics::OverlapSphere(at, Radius, overlaps, blastLayers);
    DamagePackage pack;
    pack.ID = OwnerID;
    pack.Team = OwnerTeam;
    for (int i = 0; i < found; ++i) {
        Collider* c = overlaps[i];
        GameObject* object = c->gameObject();
        Rigidbody* body = object->GetComponent<Rigidbody>();
        if (!body && !HearsHits(*object)) continue;
        const glm::vec3 position = c->transform()->position();
        const float distance = glm::length(position - at);
        // Measured to the object's position, not its shape: a wall reaching
        // in from outside is in range and takes nothing. (R - d) / R keeps
        // 3 m of 30 a whole 90 %, where 1 - d / R in floats truncates to 89.
        const double share = std::max(0.0, (static_cast<double>(Radius) - distance) / Radius);
        const glm::vec3 towards = SafeNormalize(position - at);
        if (!InSight(at, *c, towards, distance)) continue;
        if (body) body->AddExplosionForce(Force, at, Radius, kUpwardsModifier, kPushMode);
        pack.Position = position;
        pack.Direction = towards * Force;
        pack.Normal = c->transform()->forward();
        pack.Damage = static_cast<int>(share * Damage);  // within Damage: no overflow
        object->SendMessage("OnHit", pack);
    }
}

}  // namespace dravik
