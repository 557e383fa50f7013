// engine/physics/rigidbody.h
//
// A simulated body: the colliders on its object and below it (down to the
// next body) make one compound shape. Dynamic bodies write their pose back to
// the transform after each step; kinematic ones follow their transform and
// push dynamic ones. Settings may be changed at any time; they apply at the
// next step. Non-finite input is refused with a warning.
#pragma once
#include "engine/core/component.h"
#include "engine/physics/hit.h"

#include <glm/vec3.hpp>

namespace dravik {

struct BodySlot;

class Rigidbody final : public Component {
    DRAVIK_COMPONENT(Rigidbody, Component)
public:
    float mass = 1.f;             // kg
    float drag = 0.f;             // linear damping, 1/s
    float angularDrag = 0.05f;    // angular damping, 1/s
    bool useGravity = true;
    bool isKinematic = false;     // switching on zeroes both velocities
    bool freezeRotation = false;
    glm::vec3 centerOfMass{0.f};  // local to the object

    ~Rigidbody() override;

    glm::vec3 velocity() const;
    void SetVelocity(const glm::vec3& v);
    glm::vec3 angularVelocity() const;  // radians per second, world axes
    void SetAngularVelocity(const glm::vec3& w);
    // Velocity of the body's material at a world point.
    glm::vec3 GetPointVelocity(const glm::vec3& worldPoint) const;
    glm::vec3 worldCenterOfMass() const;

    void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const glm::vec3& localForce, ForceMode mode = ForceMode::Force);
    void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint, ForceMode mode = ForceMode::Force);
    // A blast at `position`: the push falls off linearly from full at the
    // blast to nothing at `radius`, and points from a spot `upwardsModifier`
    // metres below the blast towards the body's centre of mass, which lifts
    // bodies beside it. A body at the blast itself gets only the lift.
    void AddExplosionForce(float force, const glm::vec3& position, float radius, float upwardsModifier = 0.f,
                           ForceMode mode = ForceMode::Force);

    bool IsSleeping() const;
    void Sleep();
    void WakeUp();

    static void Reflect(Reflector<Rigidbody>& r);
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    bool Refuse(const glm::vec3& v, const char* what) const;
    BodySlot* slot = nullptr;
    // Held while the body is out of the world, applied when it enters.
    glm::vec3 pendingVelocity{0.f};
    glm::vec3 pendingAngular{0.f};
};

}  // namespace dravik
