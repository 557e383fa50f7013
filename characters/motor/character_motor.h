// characters/motor/character_motor.h
//
// The walking motor under every character. `CharacterSystem::Move` hands it
// a velocity in m/s, which it walks at unchanged until a sprint boost
// stretches the limits; a ladder lifts it with Climb. It reports how fast
// the capsule really went, which animation shows and the driving peer sends.
// A body put elsewhere between two steps keeps no fall speed.
#pragma once

#include "engine/physics/character_controller.h"  // the motor's controller() needs the whole type
#include "engine/physics/walking_motor.h"

#include <glm/vec3.hpp>

#include <string>

namespace dravik {

class CharacterMotor : public WalkingMotor {
    DRAVIK_COMPONENT(CharacterMotor, WalkingMotor)
public:
    std::string ID;                // the character's player id, copied in every frame
    // m/s the capsule moved over its last move. A copy that does not drive
    // runs no motor: what its driving peer sends is written here instead.
    glm::vec3 OjectVelocity{0.f};
    float boostMults = 1.f;        // sprint boost; at 1 the input's m/s is walked as it is
    bool climb = false;            // set by Climb, cleared after every motor step

    // Lifts the capsule by `speed` (m/s) over this frame and makes the next
    // motor step a climbing one. Does nothing while the motor is off.
    void Climb(float speed);
    // The input is a velocity, not a 0..1 stick: this is the factor on it,
    // the boosted limit in that direction over the sideways limit (1
    // everywhere at no boost with equal limits). Straight sideways it is b,
    // straight ahead or back b^3 x (that limit / sideways).
    float MaxSpeedInDirection(const glm::vec3& localDirection) const override;

    static void Reflect(Reflector<CharacterMotor>& r);
    void FixedUpdate() override;

protected:
    void OnMotorStep(float dt) override;
    glm::vec3 FilterMove(const glm::vec3& motion) override;
    void OnMoved(const glm::vec3& moved) override;

private:
    static constexpr float kMovedAway = 1e-3f;  // metres between two steps that only a teleport explains

    glm::vec3 stepStart{0.f};  // where the capsule was when this step began
    glm::vec3 stepEnd{0.f};    // and where the last step left it
    bool stepped = false;
    float stepSeconds = 0.f;
};

}  // namespace dravik
