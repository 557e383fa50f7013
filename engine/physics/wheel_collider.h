// engine/physics/wheel_collider.h
//
// A raycast wheel for cars: on a child of a Rigidbody it casts down its
// suspension each fixed step, pushes the body up with a spring and damper,
// drives it with motorTorque / radius, brakes it, and grips the ground
// sideways along a friction curve (a peak, then a sliding plateau). On a
// kinematic body it applies nothing but still reports its ground hit.
#pragma once
#include "engine/core/component.h"
#include "engine/core/object.h"

#include <glm/vec3.hpp>

namespace dravik {

class Collider;
class Rigidbody;

struct JointSpring {
    float spring = 35000.f;        // N/m
    float damper = 4500.f;         // N s/m
    float targetPosition = 0.5f;   // rest point along the travel: 0 extended, 1 compressed
    static void Reflect(Reflector<JointSpring, JointSpring>& r);
};

// Grip as a share of the wheel's load, by slip in m/s.
struct WheelFrictionCurve {
    float extremumSlip = 0.4f;
    float extremumValue = 1.f;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;
    float stiffness = 1.f;
    float Evaluate(float slip) const;
    static void Reflect(Reflector<WheelFrictionCurve, WheelFrictionCurve>& r);
};

struct WheelHit {
    glm::vec3 point{0.f};
    glm::vec3 normal{0.f};
    glm::vec3 forwardDir{0.f};
    glm::vec3 sidewaysDir{0.f};
    Collider* collider = nullptr;
    float force = 0.f;         // suspension force, N
    float forwardSlip = 0.f;   // drive or brake force the ground could not take, as a share of the grip
    float sidewaysSlip = 0.f;  // lateral contact speed, m/s
};

class WheelCollider final : public Component {
    DRAVIK_COMPONENT(WheelCollider, Component)
public:
    glm::vec3 center{0.f};            // local attachment point
    float radius = 0.5f;              // m
    float suspensionDistance = 0.3f;  // m of travel
    float mass = 20.f;                // kg, the wheel's own
    float wheelDampingRate = 0.25f;   // N m s, slows a free spin
    JointSpring suspensionSpring;
    WheelFrictionCurve forwardFriction;
    WheelFrictionCurve sidewaysFriction{0.2f, 1.f, 0.5f, 0.75f, 1.f};
    float motorTorque = 0.f;  // N m, positive drives forward
    float brakeTorque = 0.f;  // N m, >= 0
    float steerAngle = 0.f;   // degrees about the wheel's up, positive turns right

    float rpm() const { return spinRpm; }
    bool isGrounded() const { return grounded; }
    float compression() const { return squeeze; }  // m of travel used
    bool GetGroundHit(WheelHit& hit) const;

    static void Reflect(Reflector<WheelCollider>& r);
    void OnEnable() override;
    void OnDisable() override;

    // One fixed step, run by the physics world before it steps.
    void Simulate(float dt);

private:
    float Finite(float v, const char* what) const;
    Ref<Rigidbody> body;
    WheelHit ground;
    bool grounded = false;
    float squeeze = 0.f;
    float spin = 0.f;  // rad/s
    float spinRpm = 0.f;
};

}  // namespace dravik
