// The raycast wheel. Per fixed step: one ray down the suspension; the
// spring and damper give the load; drive (motorTorque / radius) and brake
// (brakeTorque / radius, never more than stops the wheel this step) are
// capped by the forward grip, extremumValue x load; the sideways force
// cancels the lateral contact speed for the mass the wheel carries
// (load / g), capped by the sideways curve at that speed x load. A grounded
// wheel rolls with the ground; in the air it spins from its own torques.
#include "engine/physics/wheel_collider.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/physics/layers.h"
#include "engine/physics/physics.h"
#include "engine/physics/world.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>

namespace dravik {

DRAVIK_TYPE(WheelCollider)

namespace {

// Keeps the closest-hit logic of its base and only filters candidates, so the wheel rests on solid
// things its layer collides with and not on its own vehicle.
struct WheelRay final : btCollisionWorld::ClosestRayResultCallback {
    WheelRay(const btVector3& from, const btVector3& to, const BodySlot* b, const Transform* root, int l)
        : ClosestRayResultCallback(from, to), body(b), bodyRoot(root), layer(l) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) return false;
        if (!Layers::Collide(layer, PhysicsWorld::LayerOf(o))) return false;
        // Two tests for the vehicle itself: this one catches the body's own object, the transform
        // test below catches colliders under the body that have an object of their own.
        if (o->getUserPointer() == body) return false;
        const ColliderSlot* s = PhysicsWorld::SlotOf(o, -1);
        return !(s && s->collider->transform()->IsChildOf(bodyRoot));
    }
    const BodySlot* body;
    const Transform* bodyRoot;
    int layer;
};

}  // namespace

void JointSpring::Reflect(Reflector<JointSpring, JointSpring>& r) {
    r.Field("spring", &JointSpring::spring);
    r.Field("damper", &JointSpring::damper);
    r.Field("targetPosition", &JointSpring::targetPosition);
}

void WheelFrictionCurve::Reflect(Reflector<WheelFrictionCurve, WheelFrictionCurve>& r) {
    r.Field("extremumSlip", &WheelFrictionCurve::extremumSlip);
    r.Field("extremumValue", &WheelFrictionCurve::extremumValue);
    r.Field("asymptoteSlip", &WheelFrictionCurve::asymptoteSlip);
    r.Field("asymptoteValue", &WheelFrictionCurve::asymptoteValue);
    r.Field("stiffness", &WheelFrictionCurve::stiffness);
}

// Rises from 0 to the extremum, falls to the asymptote, then stays flat. With slips 0.4 and 0.8,
// values 1 and 0.5 and stiffness 1, a slip of 0.2 gives 0.5, 0.6 gives 0.75 and 1 gives 0.5. The
// sign of the slip is ignored.
float WheelFrictionCurve::Evaluate(float slip) const {
    const float s = std::abs(slip);
    float value;
    // With extremumSlip at zero or less there is no rising part, and every slip gets the asymptote
    // value. Taking this case first also keeps the division below away from zero.
    if (!(extremumSlip > 0.f) || s >= asymptoteSlip) {
        value = s < extremumSlip ? extremumValue : asymptoteValue;
    } else if (s <= extremumSlip) {
        value = extremumValue * s / extremumSlip;
    } else {
        const float t = (s - extremumSlip) / std::max(1e-6f, asymptoteSlip - extremumSlip);
        value = extremumValue + (asymptoteValue - extremumValue) * t;
    }
    return std::max(0.f, value * stiffness);
}

void WheelCollider::Reflect(Reflector<WheelCollider>& r) {
    r.Field("center", &WheelCollider::center);
    r.Field("radius", &WheelCollider::radius);
    r.Field("suspensionDistance", &WheelCollider::suspensionDistance);
    r.Field("mass", &WheelCollider::mass);
    r.Field("wheelDampingRate", &WheelCollider::wheelDampingRate);
    r.Field("suspensionSpring", &WheelCollider::suspensionSpring);
    r.Field("forwardFriction", &WheelCollider::forwardFriction);
    r.Field("sidewaysFriction", &WheelCollider::sidewaysFriction);
    r.Field("motorTorque", &WheelCollider::motorTorque);
    r.Field("brakeTorque", &WheelCollider::brakeTorque);
    r.Field("steerAngle", &WheelCollider::steerAngle);
}

void WheelCollider::OnEnable() { PhysicsWorld::Get().Add(this); }

void WheelCollider::OnDisable() {
    // The world may already be gone when the wheel is disabled, so it is asked for only if it
    // exists.
    if (PhysicsWorld::Exists()) PhysicsWorld::Get().Remove(this);
    grounded = false;
}

// `hit` is left untouched when this returns false; otherwise it gets the contact from the last
// Simulate.
bool WheelCollider::GetGroundHit(WheelHit& hit) const {
    if (!grounded) return false;
    hit = ground;
    return true;
}

float WheelCollider::Finite(float v, const char* what) const {
    if (std::isfinite(v)) return v;
    PhysicsWorld::WarnOnce(this, name(), std::string("ignored non-finite ") + what);
    return 0.f;
}

// Needs dt > 0, since spring speed, braking and sideways force all divide by it. The body is
// looked up once and kept while the reference holds.
void WheelCollider::Simulate(float dt) {
    if (!body) body = gameObject()->GetComponentInParent<Rigidbody>();
    BodySlot* b = body ? PhysicsWorld::Slot(body.get()) : nullptr;
    if (!b) {
        PhysicsWorld::WarnOnce(this, name(), "wheel collider without a Rigidbody above it; ignored");
        grounded = false;
        return;
    }
    const float r = radius > 0.f && std::isfinite(radius) ? radius : 0.01f;
    // Also true for NaN, which compares unequal to everything.
    if (r != radius) PhysicsWorld::WarnOnce(this, name(), "wheel radius <= 0 or not finite; clamped to 1 cm");
    const float travel = std::isfinite(suspensionDistance) ? std::max(0.f, suspensionDistance) : 0.f;
    const float torque = Finite(motorTorque, "motor torque");
    const float brake = std::max(0.f, Finite(brakeTorque, "brake torque"));
    const float steer = Finite(steerAngle, "steer angle");
    // A solid disc, half m r^2: 20 kg at 0.3 m gives 0.9. The floors on mass and radius keep it
    // above zero, as the spin code divides by it.
    const float inertia = 0.5f * std::max(0.1f, mass) * r * r;

    Transform* t = transform();
    const glm::vec3 up = t->up();
    const glm::vec3 top = t->TransformPoint(center);
    const float length = travel + r;
    // From the top of the suspension to the bottom of the fully extended wheel: travel 0.3 and
    // radius 0.35 make a 0.65 m ray.
    WheelRay ray(ToBt(top), ToBt(top - up * length), b, body->transform(), gameObject()->layer());
    PhysicsWorld::Get().bullet().rayTest(ray.m_rayFromWorld, ray.m_rayToWorld, ray);
    // Saved before it is overwritten, as the damper needs the change since the last step.
    const float before = squeeze;
    grounded = ray.hasHit();
    if (!grounded) {
        // Free in the air: its own torques spin it; the brake never reverses it.
        squeeze = 0.f;
        ground = {};
        float next = spin + (torque - wheelDampingRate * spin) / inertia * dt;
        const float braking = brake / inertia * dt;
        // Braking takes off at most the spin there is: a spin of 2 with braking 3 ends at 0, not
        // -1.
        next = std::abs(next) <= braking ? 0.f : next - std::copysign(braking, next);
        spin = next;
        spinRpm = spin * 60.f / glm::two_pi<float>();
        return;
    }
    const float distance = ray.m_closestHitFraction * length;
    // On the 0.65 m ray above, ground at 0.5 m means 0.15 m of squeeze. Ground nearer than the
    // radius counts as full travel.
    squeeze = std::clamp(length - distance, 0.f, travel);
    // The first step of contact has no earlier squeeze to compare with, so the damper stays out of
    // it instead of reading the landing as a huge speed.
    const float squeezeSpeed = before > 0.f ? (squeeze - before) / dt : 0.f;
    const float rest = std::clamp(suspensionSpring.targetPosition, 0.f, 1.f) * travel;
    // The spring pushes only beyond its rest point: with rest at 0.15 m, 0.2 m of squeeze and a
    // spring of 20000 give 1000 N before damping. The floor at zero means the suspension never
    // pulls the body down.
    const float load = std::max(0.f, suspensionSpring.spring * (squeeze - rest) + suspensionSpring.damper * squeezeSpeed);

    const glm::vec3 n = SafeNormalize(ToGlm(ray.m_hitNormalWorld));
    const glm::vec3 heading = t->rotation() * EulerToQuat({0.f, steer, 0.f}) * glm::vec3(0.f, 0.f, 1.f);
    // The steered heading is flattened into the ground plane, so drive and grip act along the
    // surface on slopes. `side` then points to the wheel's right.
    const glm::vec3 fwd = SafeNormalize(heading - n * glm::dot(heading, n));
    const glm::vec3 side = SafeNormalize(glm::cross(n, fwd));
    const glm::vec3 point = ToGlm(ray.m_hitPointWorld);
    const glm::vec3 v = body->GetPointVelocity(point);
    const float along = glm::dot(v, fwd), across = glm::dot(v, side);

    ground.point = point;
    ground.normal = n;
    ground.forwardDir = fwd;
    ground.sidewaysDir = side;
    ground.collider = PhysicsWorld::ColliderOf(ray.m_collisionObject, -1);
    ground.force = load;
    ground.sidewaysSlip = across;
    ground.forwardSlip = 0.f;
    // Replaces the stored spin, so a wheel leaving the ground starts its free spin at rolling
    // speed.
    spin = along / r;  // rolling with the ground
    spinRpm = spin * 60.f / glm::two_pi<float>();
    // Placed after the contact and spin are filled in, so they stay current for such a body too.
    if (b->kinematicApplied) return;  // a client's copy: report, push nothing

    // The floor keeps the division below finite when gravity is switched off.
    const float g = std::max(0.1f, glm::length(Physics::gravity()));
    const float carried = load / g;  // kg resting on this wheel
    const float grip = forwardFriction.extremumValue * forwardFriction.stiffness * load;
    // The second term is the force that stops the carried mass within this step: 300 kg at 2 m/s
    // over 0.02 s needs 30000 N. More than that would drive it backwards.
    const float stopping = std::min(brake / r, std::abs(along) * carried / dt);
    float longitudinal = torque / r - std::copysign(stopping, along);
    if (std::abs(longitudinal) > grip) {
        // Slip is the excess over the grip as a share of it: 6000 N asked with 4000 N of grip
        // gives 0.5. No grip at all counts as 1.
        ground.forwardSlip = grip > 0.f ? (std::abs(longitudinal) - grip) / grip : 1.f;
        longitudinal = std::copysign(grip, longitudinal);
    }
    const float sideLimit = sidewaysFriction.Evaluate(across) * load;
    // For 300 kg drifting at 0.1 m/s, a 0.02 s step asks for 1500 N the other way; the limit cuts
    // it when the tyre cannot hold that much.
    const float lateral = std::clamp(-across * carried / dt, -sideLimit, sideLimit);
    // Pushed at the axle's height rather than at the contact, so cornering
    // does not roll the body over the wheel.
    const glm::vec3 axle = point + n * r;
    // The load acts along the suspension at its top mount, not along the ground normal.
    body->AddForceAtPosition(up * load, top);
    body->AddForceAtPosition(fwd * longitudinal + side * lateral, axle);
}

}  // namespace dravik
