/*
 * Moves a character once per fixed step, carrying its velocity and ground state from one step to
 * the next. A step first rides the platform remembered last time, then bends the stored velocity
 * towards the input, adds gravity or a jump, and makes one controller move. What that move
 * achieved decides the velocity kept, whether the character is grounded and which platform is
 * remembered. The order matters: each stage reads `grounded` as the stage before left it, and the
 * platform pose must be taken after the last move.
 */
#include "engine/physics/walking_motor.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/world.h"

#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace dravik {

DRAVIK_TYPE(WalkingMotor)

namespace {

constexpr glm::vec3 kUp{0.f, 1.f, 0.f};
// A jump pressed this long before touching down still jumps (s).
constexpr double kJumpBuffer = 0.2;

// From v^2 = 2gh: height 1 and gravity 20 give about 6.3 m/s. Negative inputs count as zero, which
// keeps the root real.
float JumpSpeed(float height, float gravity) { return std::sqrt(2.f * std::max(0.f, height) * std::max(0.f, gravity)); }

// Turns a horizontal velocity into one along the ground, keeping its speed.
glm::vec3 AlongGround(const glm::vec3& v, const glm::vec3& normal) {
    // `side` is horizontal and square to v, so its cross product with the normal lies in the
    // ground plane and still heads the way v does. On flat ground (0, 0, 5) comes back unchanged.
    const glm::vec3 side = glm::cross(kUp, v);
    const glm::vec3 along = SafeNormalize(glm::cross(side, normal));
    return along * glm::length(v);
}

}  // namespace

// Only the tunable limits are registered; velocity and frameVelocity are run-time state and are
// left out.
void MotorMovement::Reflect(Reflector<MotorMovement, MotorMovement>& r) {
    r.Field("maxForwardSpeed", &MotorMovement::maxForwardSpeed);
    r.Field("maxSidewaysSpeed", &MotorMovement::maxSidewaysSpeed);
    r.Field("maxBackwardsSpeed", &MotorMovement::maxBackwardsSpeed);
    r.Field("maxGroundAcceleration", &MotorMovement::maxGroundAcceleration);
    r.Field("maxAirAcceleration", &MotorMovement::maxAirAcceleration);
    r.Field("gravity", &MotorMovement::gravity);
    r.Field("maxFallSpeed", &MotorMovement::maxFallSpeed);
}

void MotorJumping::Reflect(Reflector<MotorJumping, MotorJumping>& r) {
    r.Field("enabled", &MotorJumping::enabled);
    r.Field("baseHeight", &MotorJumping::baseHeight);
    r.Field("extraHeight", &MotorJumping::extraHeight);
    r.Field("perpAmount", &MotorJumping::perpAmount);
    r.Field("steepPerpAmount", &MotorJumping::steepPerpAmount);
}

void MotorSliding::Reflect(Reflector<MotorSliding, MotorSliding>& r) {
    r.Field("enabled", &MotorSliding::enabled);
    r.Field("slidingSpeed", &MotorSliding::slidingSpeed);
    r.Field("sidewaysControl", &MotorSliding::sidewaysControl);
    r.Field("speedControl", &MotorSliding::speedControl);
}

void MotorPlatform::Reflect(Reflector<MotorPlatform, MotorPlatform>& r) {
    r.Field("enabled", &MotorPlatform::enabled);
}

void WalkingMotor::Reflect(Reflector<WalkingMotor>& r) {
    r.Field("canControl", &WalkingMotor::canControl);
    r.Field("movement", &WalkingMotor::movement);
    r.Field("jumping", &WalkingMotor::jumping);
    r.Field("sliding", &WalkingMotor::sliding);
    r.Field("movingPlatform", &WalkingMotor::movingPlatform);
}

void WalkingMotor::Awake() { cc = gameObject()->GetComponent<CharacterController>(); }

void WalkingMotor::SetVelocity(const glm::vec3& v) {
    if (!IsFinite(v)) {
        PhysicsWorld::WarnOnce(this, name(), "ignored non-finite velocity");
        return;
    }
    movement.velocity = v;
    // The next step then runs as airborne, so an upward velocity is not clamped to zero by the
    // walking code.
    grounded = false;
}

// Squashes z by the ratio of the limits, normalises, then stretches back. With forward 6 and
// sideways 3, a diagonal gives about 3.8 m/s. If the sideways limit or the forward/backward one in
// use is not positive, the result is 0.
float WalkingMotor::MaxSpeedInDirection(const glm::vec3& d) const {
    const glm::vec3 flat(d.x, 0.f, d.z);
    if (glm::length(flat) < 1e-6f) return 0.f;
    const float along = d.z > 0.f ? movement.maxForwardSpeed : movement.maxBackwardsSpeed;
    const float side = movement.maxSidewaysSpeed;
    if (!(side > 0.f)) return 0.f;
    const float m = along / side;
    if (!(m > 0.f)) return 0.f;
    const glm::vec3 t = SafeNormalize(glm::vec3(flat.x, 0.f, flat.z / m));
    return glm::length(glm::vec3(t.x, 0.f, t.z * m)) * side;
}

bool WalkingMotor::TooSteep() const {
    const float limit = cc ? cc->slopeLimit : 90.f;
    // The y of a unit normal is the cosine of the slope angle, so smaller means steeper. The small
    // margin makes a slope exactly at the limit count as too steep.
    return groundNormal.y <= std::cos(glm::radians(limit)) + 1e-4f;
}

glm::vec3 WalkingMotor::DesiredVelocity() const {
    if (grounded && sliding.enabled && TooSteep()) {
        // Down the slope, steered a little by the input.
        const glm::vec3 downhill = SafeNormalize(glm::vec3(groundNormal.x, 0.f, groundNormal.z));
        const glm::vec3 across = inputMoveDirection - downhill * glm::dot(inputMoveDirection, downhill);
        // The base pull is one unit downhill. With the default 15 m/s and speedControl 0.4, full
        // input uphill leaves 0.6 x 15 = 9 m/s down, and full input downhill gives 21.
        const glm::vec3 wish = downhill + across * sliding.sidewaysControl +
                               downhill * glm::dot(inputMoveDirection, downhill) * sliding.speedControl;
        return wish * sliding.slidingSpeed;
    }
    // The limits belong to the character's own axes, so the direction is turned into its frame
    // just to look up the speed. The input's length still scales the result: half input, half
    // speed.
    const glm::vec3 local = transform()->InverseTransformDirection(inputMoveDirection);
    const float speed = MaxSpeedInDirection(SafeNormalize(local));
    return glm::vec3(inputMoveDirection.x, 0.f, inputMoveDirection.z) * speed;
}

glm::vec3 WalkingMotor::ApplyInput(glm::vec3 velocity, float dt) const {
    glm::vec3 desired = DesiredVelocity();
    // In the air the vertical part is taken out, so falling does not use up the acceleration
    // allowance; ApplyGravityAndJump puts it back from movement.velocity.
    if (grounded) desired = AlongGround(desired, groundNormal);
    else velocity.y = 0.f;
    const float accel = grounded ? movement.maxGroundAcceleration : movement.maxAirAcceleration;
    glm::vec3 change = desired - velocity;
    const float most = std::max(0.f, accel) * dt;
    // Limits the length of the whole change, not each axis: 30 m/s^2 over 0.02 s allows 0.6 m/s
    // per step.
    if (glm::length(change) > most) change = SafeNormalize(change) * most;
    // Without control the ground still brakes or slides the character, while in the air it keeps
    // its momentum.
    if (grounded || canControl) velocity += change;
    if (grounded) velocity.y = std::min(velocity.y, 0.f);  // never lift off by walking
    return velocity;
}

glm::vec3 WalkingMotor::ApplyGravityAndJump(glm::vec3 velocity, float dt) {
    const double now = Time::timeAsDouble();
    const bool pressing = inputJump && canControl;
    // A press is stamped once and keeps its time while held, so one older than kJumpBuffer no
    // longer jumps on landing. -100 means no press and lies well outside the buffer.
    if (!pressing) {
        holdingJump = false;
        jumpPressedAt = -100.0;
    } else if (jumpPressedAt < 0.0) {
        jumpPressedAt = now;
    }
    const float g = movement.gravity;
    if (grounded) {
        // Some downward speed is kept even at rest, which presses the character onto the ground so
        // the move can report contact below.
        velocity.y = std::min(0.f, velocity.y) - g * dt;
    } else {
        velocity.y = movement.velocity.y - g * dt;
        // Holding the jump cancels gravity for as long as the extra height takes.
        const float up = JumpSpeed(jumping.baseHeight, g);
        // With the defaults this lasts 0.5 / 6.3, about 0.08 s, which at 6.3 m/s adds the extra
        // 0.5 m. Letting go clears holdingJump, and only a new jump sets it again.
        if (jumping.jumping && holdingJump && up > 0.f && now < jumpStartedAt + jumping.extraHeight / up)
            velocity += jumpDirection * (g * dt);
        velocity.y = std::max(velocity.y, -std::abs(movement.maxFallSpeed));
    }
    if (grounded && jumping.enabled && canControl && now - jumpPressedAt < kJumpBuffer) {
        // Cleared before the move, so FixedUpdate adds no downward reach and does not take the
        // jump for walking off an edge.
        grounded = false;
        jumping.jumping = true;
        jumpStartedAt = now;
        jumpPressedAt = -100.0;
        holdingJump = true;
        const float tilt = TooSteep() ? jumping.steepPerpAmount : jumping.perpAmount;
        jumpDirection = SafeNormalize(glm::mix(kUp, groundNormal, std::clamp(tilt, 0.f, 1.f)));
        // Drops this step's gravity first, so the take-off has the full jump speed.
        velocity.y = 0.f;
        velocity += jumpDirection * JumpSpeed(jumping.baseHeight, g);
        if (movingPlatform.enabled && platform) movement.frameVelocity = movingPlatform.platformVelocity;
        platform = nullptr;
    }
    return velocity;
}

void WalkingMotor::FollowPlatform(float dt) {
    if (!movingPlatform.enabled || !platform) {
        movingPlatform.platformVelocity = glm::vec3(0.f);
        return;
    }
    // Where the remembered spot on the platform is now; the gap to where it was is the platform's
    // motion, turning included. 0.1 m in 0.02 s is 5 m/s.
    const glm::vec3 now = platform->TransformPoint(platformLocalPoint);
    const glm::vec3 delta = now - platformGlobalPoint;
    movingPlatform.platformVelocity = dt > 0.f ? delta / dt : glm::vec3(0.f);
    if (glm::length(delta) > 1e-7f) cc->Move(delta);
    // Turn with it about the vertical axis only; the character stays upright.
    const glm::quat turned = platform->rotation() * platformLocalRotation;
    // The world-space rotation since the last step. Its effect on +z gives the yaw: a quarter turn
    // taking +z to +x gives atan2(1, 0), 90 degrees.
    const glm::quat change = turned * glm::inverse(platformGlobalRotation);
    const glm::vec3 ahead = change * glm::vec3(0.f, 0.f, 1.f);
    const float yaw = std::atan2(ahead.x, ahead.z);
    if (std::abs(yaw) > 1e-6f) transform()->Rotate(glm::vec3(0.f, glm::degrees(yaw), 0.f), true);
}

void WalkingMotor::RememberPlatform() {
    Collider* under = grounded && cc ? cc->groundCollider() : nullptr;
    if (!under) {
        platform = nullptr;
        return;
    }
    // A collider on a rigidbody follows the body's transform, so that is the one to track.
    Transform* t = under->attachedRigidbody() ? under->attachedRigidbody()->transform() : under->transform();
    platform = t;
    // The pose is stored in world space and relative to the platform; FollowPlatform compares the
    // two next step.
    platformGlobalPoint = transform()->position();
    platformLocalPoint = t->InverseTransformPoint(platformGlobalPoint);
    platformGlobalRotation = transform()->rotation();
    platformLocalRotation = glm::inverse(t->rotation()) * platformGlobalRotation;
}

void WalkingMotor::FixedUpdate() {
    if (!cc) cc = gameObject()->GetComponent<CharacterController>();
    if (!cc || !cc->isActiveAndEnabled()) return;
    const float dt = Time::deltaTime();
    if (!(dt > 0.f)) return;
    IsActive = true;
    // Runs before the checks below, so input set by a derived motor is also zeroed without control
    // and tested for non-finite values.
    OnMotorStep(dt);
    if (!canControl) inputMoveDirection = glm::vec3(0.f);
    if (!IsFinite(inputMoveDirection)) {
        PhysicsWorld::WarnOnce(this, name(), "ignored non-finite move input");
        inputMoveDirection = glm::vec3(0.f);
    }
    FollowPlatform(dt);
    glm::vec3 velocity = ApplyInput(movement.velocity, dt);
    velocity = ApplyGravityAndJump(velocity, dt);
    // On the ground, reach down as far as a step so walking down stairs and
    // slopes keeps contact instead of hopping.
    const float reach = grounded ? std::max(cc->stepOffset, glm::length(glm::vec3(velocity.x, 0.f, velocity.z)) * dt) : 0.f;
    const glm::vec3 before = transform()->position();
    // FilterMove sees the intended motion without the downward reach, which is added afterwards.
    const glm::vec3 motion = FilterMove((velocity + movement.frameVelocity) * dt);
    const uint32_t hit = cc->Move(motion - glm::vec3(0.f, reach, 0.f));
    const glm::vec3 moved = transform()->position() - before;
    // Keep what the controller let through: a wall stops us, a ceiling ends a jump.
    const glm::vec3 flatWanted(velocity.x, 0.f, velocity.z);
    const glm::vec3 flatMoved = glm::vec3(moved.x, 0.f, moved.z) / dt;
    const float wanted2 = glm::dot(flatWanted, flatWanted);
    if (wanted2 > 1e-8f) {
        // The share of the wanted speed achieved along the wanted direction: 5 m/s wanted and 2.5
        // made gives 0.5. The clamp stops a push from adding speed or reversing it.
        const float kept = std::clamp(glm::dot(flatMoved, flatWanted) / wanted2, 0.f, 1.f);
        velocity.x *= kept, velocity.z *= kept;
    }
    if ((hit & kCollidedAbove) && velocity.y > 0.f) velocity.y = 0.f, holdingJump = false;
    const bool wasGrounded = grounded;
    groundNormal = cc->groundNormal();
    // Rising never counts as grounded, so the first step of a jump is not a landing; a
    // near-vertical surface does not count either.
    grounded = (hit & kCollidedBelow) != 0 && groundNormal.y > 0.01f && velocity.y <= 0.f;
    if (grounded) {
        jumping.jumping = false;
        movement.frameVelocity = glm::vec3(0.f);
    } else if (wasGrounded) {
        // Walked off an edge: give back the reach and keep the platform's speed.
        if (reach > 0.f) transform()->SetPosition(transform()->position() + glm::vec3(0.f, reach, 0.f));
        // Must come before RememberPlatform, which clears the platform once airborne.
        if (movingPlatform.enabled && platform) movement.frameVelocity = movingPlatform.platformVelocity;
    }
    movement.velocity = velocity;
    RememberPlatform();
    OnMoved(moved);
}

}  // namespace dravik
