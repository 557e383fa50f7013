/*
 * Passes velocity, push and sleep requests from a component to its Bullet body, reached through
 * slot. While slot is null, velocities wait in the pending fields and pushes are dropped. A body
 * set up as kinematic ignores both. Calls that change a dynamic body's motion also wake it, except
 * Sleep, and those that depend on its pose call Sync on the world first.
 */
#include "engine/physics/rigidbody.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/physics/world.h"

#include <algorithm>

namespace dravik {

DRAVIK_TYPE(Rigidbody)

namespace {

// The word goes into the warning Refuse gives; ForceMode::Force falls to the default.
const char* KindOf(ForceMode mode) {
    switch (mode) {
        case ForceMode::Impulse: return "impulse";
        case ForceMode::VelocityChange: return "velocity change";
        case ForceMode::Acceleration: return "acceleration";
        default: return "force";
    }
}

// Forces and accelerations build up and act over the next step, so pushes
// from several places (wheels) all see the same velocities; impulses and
// velocity changes act at once.
bool Continuous(ForceMode mode) { return mode == ForceMode::Force || mode == ForceMode::Acceleration; }

// Bullet takes only forces and impulses, so the modes that ignore mass are multiplied by it here:
// an acceleration of 3 on a 2 kg body becomes a force of 6.
btVector3 Scaled(const glm::vec3& v, ForceMode mode, float mass) {
    return ToBt(mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange ? v * mass : v);
}

}  // namespace

Rigidbody::~Rigidbody() {
    // A component may outlive the world, so both the slot and the world are checked.
    if (slot && PhysicsWorld::Exists()) PhysicsWorld::Get().Remove(this);
}

void Rigidbody::Reflect(Reflector<Rigidbody>& r) {
    r.Field("mass", &Rigidbody::mass);
    r.Field("drag", &Rigidbody::drag);
    r.Field("angularDrag", &Rigidbody::angularDrag);
    r.Field("useGravity", &Rigidbody::useGravity);
    r.Field("isKinematic", &Rigidbody::isKinematic);
    r.Field("freezeRotation", &Rigidbody::freezeRotation);
    r.Field("centerOfMass", &Rigidbody::centerOfMass);
}

void Rigidbody::OnEnable() { PhysicsWorld::Get().Add(this); }

void Rigidbody::OnDisable() {
    if (PhysicsWorld::Exists()) PhysicsWorld::Get().Remove(this);
}

bool Rigidbody::Refuse(const glm::vec3& v, const char* what) const {
    if (IsFinite(v)) return false;
    PhysicsWorld::WarnOnce(this, name(), std::string("ignored non-finite ") + what);
    return true;
}

glm::vec3 Rigidbody::velocity() const { return slot ? ToGlm(slot->body->getLinearVelocity()) : pendingVelocity; }

void Rigidbody::SetVelocity(const glm::vec3& v) {
    if (Refuse(v, "velocity")) return;
    if (!slot) {
        pendingVelocity = v;
        return;
    }
    // kinematicApplied tells how the Bullet body is set up now; isKinematic may already hold a
    // change that ApplyBodySetup has yet to apply.
    if (slot->kinematicApplied) return;
    slot->body->setLinearVelocity(ToBt(v));
    // Setting a velocity does not wake a sleeping Bullet body, so without this it would stay put.
    slot->body->activate(true);
}

glm::vec3 Rigidbody::angularVelocity() const { return slot ? ToGlm(slot->body->getAngularVelocity()) : pendingAngular; }

void Rigidbody::SetAngularVelocity(const glm::vec3& w) {
    if (Refuse(w, "angular velocity")) return;
    if (!slot) {
        pendingAngular = w;
        return;
    }
    if (slot->kinematicApplied) return;
    slot->body->setAngularVelocity(ToBt(w));
    slot->body->activate(true);
}

glm::vec3 Rigidbody::worldCenterOfMass() const {
    if (slot) {
        PhysicsWorld::Get().Sync();
        return ToGlm(slot->body->getCenterOfMassPosition());
    }
    return transform()->TransformPoint(centerOfMass);
}

glm::vec3 Rigidbody::GetPointVelocity(const glm::vec3& worldPoint) const {
    if (!slot || !IsFinite(worldPoint)) return velocity();
    PhysicsWorld::Get().Sync();
    // Bullet wants the offset from the centre of mass in world axes and adds the spin's share:
    // turning at (0, 2, 0), a point at offset (1, 0, 0) gains (0, 0, -2).
    return ToGlm(slot->body->getVelocityInLocalPoint(ToBt(worldPoint) - slot->body->getCenterOfMassPosition()));
}

void Rigidbody::AddForce(const glm::vec3& force, ForceMode mode) {
    if (Refuse(force, KindOf(mode)) || !slot || slot->kinematicApplied) return;
    PhysicsWorld::Get().Sync();
    // Mass is read back from the body, not from the field, so the 0.01 kg used for a bad mass
    // counts here too.
    const btVector3 push = Scaled(force, mode, 1.f / slot->body->getInvMass());
    if (Continuous(mode)) slot->body->applyCentralForce(push);
    else slot->body->applyCentralImpulse(push);
    slot->body->activate(true);
}

void Rigidbody::AddRelativeForce(const glm::vec3& localForce, ForceMode mode) {
    // Only the axes change here; AddForce does the checks, the mass scaling and the waking.
    AddForce(transform()->TransformDirection(localForce), mode);
}

void Rigidbody::AddTorque(const glm::vec3& torque, ForceMode mode) {
    if (Refuse(torque, "torque") || !slot || slot->kinematicApplied) return;
    PhysicsWorld::Get().Sync();
    btRigidBody& body = *slot->body;
    const float dt = PhysicsWorld::Get().stepSeconds();
    // These two modes bypass inertia and change the spin at once: an acceleration of 10 over a
    // 0.02 s step adds 0.2 rad/s. The angular factor is applied by hand because setAngularVelocity
    // ignores it, and a body with frozen rotation would turn.
    if (mode == ForceMode::VelocityChange || mode == ForceMode::Acceleration) {
        const float scale = mode == ForceMode::Acceleration ? dt : 1.f;
        body.setAngularVelocity(body.getAngularVelocity() + ToBt(torque) * scale * body.getAngularFactor());
    } else if (mode == ForceMode::Force) {
        // Here and in the impulse case Bullet applies the inertia and the angular factor itself.
        body.applyTorque(ToBt(torque));
    } else {
        body.applyTorqueImpulse(ToBt(torque));
    }
    body.activate(true);
}

void Rigidbody::AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint, ForceMode mode) {
    if (Refuse(force, KindOf(mode)) || Refuse(worldPoint, "force position") || !slot || slot->kinematicApplied) return;
    PhysicsWorld::Get().Sync();
    btRigidBody& body = *slot->body;
    const btVector3 push = Scaled(force, mode, 1.f / body.getInvMass());
    // The arm turns the push into torque as well: (0, 0, 10) at arm (1, 0, 0) gives a torque of
    // (0, -10, 0).
    const btVector3 arm = ToBt(worldPoint) - body.getCenterOfMassPosition();
    if (Continuous(mode)) body.applyForce(push, arm);
    else body.applyImpulse(push, arm);
    body.activate(true);
}

void Rigidbody::AddExplosionForce(float force, const glm::vec3& position, float radius, float upwardsModifier,
                                  ForceMode mode) {
    if (!std::isfinite(force) || !std::isfinite(radius) || !std::isfinite(upwardsModifier) || !IsFinite(position)) {
        PhysicsWorld::WarnOnce(this, name(), "ignored non-finite explosion");
        return;
    }
    if (!slot || !(radius > 0.f)) return;
    const glm::vec3 centre = worldCenterOfMass();
    const float distance = glm::length(centre - position);
    // With radius 10 and distance 4 the falloff is 0.6, so a force of 500 pushes with 300. The
    // distance is to the real blast; only the direction uses the lowered spot.
    const float falloff = 1.f - distance / radius;
    if (!(falloff > 0.f)) return;
    // Pushed from below the blast, so what stands beside it is thrown up as well as away.
    const glm::vec3 from = position - glm::vec3(0.f, upwardsModifier, 0.f);
    // Acts at the centre of mass, so a blast gives no spin.
    AddForce(SafeNormalize(centre - from) * (force * falloff), mode);
}

// A kinematic body, or one without a slot, counts as awake.
bool Rigidbody::IsSleeping() const { return slot && !slot->kinematicApplied && !slot->body->isActive(); }

void Rigidbody::Sleep() {
    if (!slot || slot->kinematicApplied) return;
    // Velocities are cleared so that the body does not resume its old motion when woken.
    slot->body->setLinearVelocity(btVector3(0, 0, 0));
    slot->body->setAngularVelocity(btVector3(0, 0, 0));
    // Bullet ignores this call on a body under DISABLE_DEACTIVATION; ApplyBodySetup gives that
    // state to kinematic bodies, which have returned above.
    slot->body->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
    if (slot && !slot->kinematicApplied) slot->body->activate(true);
}

}  // namespace dravik
