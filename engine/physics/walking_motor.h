// engine/physics/walking_motor.h
//
// The character motor: turns input flags into CharacterController moves in
// FixedUpdate. It accelerates towards the wished velocity, falls with its own
// gravity, jumps, slides down ground steeper than the controller's slope
// limit and rides whatever it stands on (scripted colliders, kinematic
// bodies), keeping that velocity when it leaves. Game motors derive from it
// and change the speed limits and the per-step hooks.
#pragma once
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/physics/character_controller.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace dravik {

class Transform;

struct MotorMovement {
    float maxForwardSpeed = 5.f;     // m/s
    float maxSidewaysSpeed = 5.f;
    float maxBackwardsSpeed = 5.f;
    float maxGroundAcceleration = 30.f;  // m/s^2
    float maxAirAcceleration = 20.f;
    float gravity = 20.f;            // m/s^2, the motor's own
    float maxFallSpeed = 40.f;       // m/s
    glm::vec3 velocity{0.f};         // the motor's velocity after its last step
    // What it left behind: a platform's velocity, kept while airborne and
    // not braked by air control; cleared on landing.
    glm::vec3 frameVelocity{0.f};
    static void Reflect(Reflector<MotorMovement, MotorMovement>& r);
};

struct MotorJumping {
    bool enabled = true;
    float baseHeight = 1.f;    // metres reached with a tap
    float extraHeight = 0.5f;  // more, while the jump input is held
    float perpAmount = 0.f;    // 0: jump straight up, 1: along the ground normal
    float steepPerpAmount = 0.5f;
    bool jumping = false;
    static void Reflect(Reflector<MotorJumping, MotorJumping>& r);
};

struct MotorSliding {
    bool enabled = true;
    float slidingSpeed = 15.f;     // m/s down ground steeper than the slope limit
    float sidewaysControl = 1.f;   // how much input steers across the slope
    float speedControl = 0.4f;     // how much input speeds up or brakes along it
    static void Reflect(Reflector<MotorSliding, MotorSliding>& r);
};

struct MotorPlatform {
    bool enabled = true;
    glm::vec3 platformVelocity{0.f};  // of what it stands on, m/s
    static void Reflect(Reflector<MotorPlatform, MotorPlatform>& r);
};

class WalkingMotor : public Component {
    DRAVIK_COMPONENT(WalkingMotor, Component)
public:
    bool canControl = true;
    glm::vec3 inputMoveDirection{0.f};  // world space, length 0..1
    bool inputJump = false;
    MotorMovement movement;
    MotorJumping jumping;
    MotorSliding sliding;
    MotorPlatform movingPlatform;
    bool grounded = false;
    bool IsActive = false;  // true once the motor has run a step
    glm::vec3 groundNormal{0.f};

    CharacterController* controller() const { return cc.get(); }
    // The speed limit for a wished direction in the character's frame: an
    // ellipse through the forward (or backward) and sideways limits.
    virtual float MaxSpeedInDirection(const glm::vec3& localDirection) const;
    void SetVelocity(const glm::vec3& v);

    static void Reflect(Reflector<WalkingMotor>& r);
    void Awake() override;
    void FixedUpdate() override;

protected:
    // Runs at the start of every step, before input is read.
    virtual void OnMotorStep(float dt) {}
    // The displacement about to be handed to the controller; may be changed.
    virtual glm::vec3 FilterMove(const glm::vec3& motion) { return motion; }
    // After the controller moved; `moved` is the displacement it made.
    virtual void OnMoved(const glm::vec3& moved) {}
    bool TooSteep() const;

private:
    glm::vec3 DesiredVelocity() const;
    glm::vec3 ApplyInput(glm::vec3 velocity, float dt) const;
    glm::vec3 ApplyGravityAndJump(glm::vec3 velocity, float dt);
    void FollowPlatform(float dt);
    void RememberPlatform();
    Ref<CharacterController> cc;
    Ref<Transform> platform;
    glm::vec3 platformLocalPoint{0.f};
    glm::vec3 platformGlobalPoint{0.f};
    glm::quat platformLocalRotation{1.f, 0.f, 0.f, 0.f};
    glm::quat platformGlobalRotation{1.f, 0.f, 0.f, 0.f};
    double jumpPressedAt = -100.0;
    double jumpStartedAt = -100.0;
    bool holdingJump = false;
    glm::vec3 jumpDirection{0.f, 1.f, 0.f};
};

}  // namespace dravik
