#include "characters/motor/character_motor.h"

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace dravik {

DRAVIK_TYPE(CharacterMotor)

void CharacterMotor::Reflect(Reflector<CharacterMotor>& r) { r.Field("boostMults", &CharacterMotor::boostMults); }

void CharacterMotor::Climb(float speed) {
    CharacterController* cc = controller();
    if (!cc || !isActiveAndEnabled()) return;
    cc->Move(glm::vec3(0.f, speed * Time::deltaTime(), 0.f));
    OjectVelocity = cc->velocity();
    climb = true;
}

// With b = boostMults, f the forward (or backward) limit and s the sideways
// one, the boosted limits are an ellipse through s x b across and f x b^3
// along: m = b^2 f / s stretches the unit circle, t is the direction pulled
// back onto it.
float CharacterMotor::MaxSpeedInDirection(const glm::vec3& d) const {
    if (glm::length(glm::vec3(d.x, 0.f, d.z)) < 1e-6f) return 0.f;
    const float along = d.z > 0.f ? movement.maxForwardSpeed : movement.maxBackwardsSpeed;
    const float side = movement.maxSidewaysSpeed;
    const float b = boostMults;
    if (!(side > 0.f) || !(b > 0.f)) return 0.f;
    const float m = b * b * along / side;
    if (!(m > 0.f) || !std::isfinite(m)) return 0.f;
    const glm::vec3 t = SafeNormalize(glm::vec3(d.x, 0.f, d.z / m));
    return glm::length(glm::vec3(t.x, 0.f, t.z * m)) * b;
}

void CharacterMotor::FixedUpdate() {
    WalkingMotor::FixedUpdate();
    climb = false;
}

// Climbing: the ladder lifts the capsule, so the step adds no fall and no
// reach down for the ground (which would pull a climber at the foot of the
// ladder back onto the floor every step). Backing away from the ladder only
// works from the ground.
void CharacterMotor::OnMotorStep(float dt) {
    stepStart = transform()->position();
    stepSeconds = dt;
    // Put somewhere else since the last step (a respawn, a saved place, a
    // walk that places the body every frame): that was no fall, and holding
    // a body in the air that way must not build up a deadly fall speed.
    if (stepped && glm::distance(stepStart, stepEnd) > kMovedAway) movement.velocity.y = std::max(movement.velocity.y, 0.f);
    stepped = true;
    if (!climb) return;
    const bool stoodOnGround = grounded;
    grounded = false;
    const glm::vec3 facing = transform()->forward();
    if (!stoodOnGround && glm::dot(glm::vec3(inputMoveDirection.x, 0.f, inputMoveDirection.z), facing) < 0.f)
        inputMoveDirection = glm::vec3(0.f);
}

glm::vec3 CharacterMotor::FilterMove(const glm::vec3& motion) {
    return climb ? glm::vec3(motion.x, 0.f, motion.z) : motion;
}

// The step's whole displacement, not the controller's last move: walking
// off an edge, the motor reaches down a step and then gives it back, and
// the controller would report that reach as a fall fast enough to kill.
void CharacterMotor::OnMoved(const glm::vec3& moved) {
    // Gravity did not act while climbing: keep no fall speed for later.
    if (climb) movement.velocity.y = 0.f;
    stepEnd = transform()->position();
    OjectVelocity = (stepEnd - stepStart) / stepSeconds;
}

}  // namespace dravik
