// The characters' motor on a real capsule and floor: the speeds a character
// walks and sprints at, the velocity it reports, climbing.
#include "characters/motor/character_motor.h"
#include "engine/core/scene.h"
#include "engine/core/type_info.h"
#include "tests/physics/physics_fixture.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <string>

namespace dravik::testing {
namespace {

// Climbs every frame while `speed` is set, as a ladder's script does.
class Climber : public Component {
    DRAVIK_COMPONENT(Climber, Component)
public:
    float speed = 0.f;
    void Update() override {
        if (speed > 0.f) gameObject()->GetComponent<CharacterMotor>()->Climb(speed);
    }
};
DRAVIK_TYPE(Climber)

class CharacterMotorTest : public PhysicsTest {
protected:
    // A character's capsule with its motor, feet at `feet`, facing +z
    // turned by `yaw` degrees, settled for a few steps.
    CharacterMotor* Character(const glm::vec3& feet, float yaw = 0.f) {
        CharacterController* cc = Walker("Character", feet);
        cc->transform()->SetRotation(glm::quat(glm::radians(glm::vec3(0.f, yaw, 0.f))));
        motor = cc->gameObject()->AddComponent<CharacterMotor>();
        climber = cc->gameObject()->AddComponent<Climber>();
        Steps(5);
        return motor;
    }
    glm::vec3 Feet() const { return motor->transform()->position(); }

    CharacterMotor* motor = nullptr;
    Climber* climber = nullptr;
};

// What `Move` writes is a velocity: a walk is walked at its own speed, and
// only the sprint boost goes past it, most of all straight ahead or back.
TEST_F(CharacterMotorTest, WalksAtTheSpeedItIsGivenStretchedByTheBoost) {
    struct Case {
        const char* name;
        glm::vec3 input;  // m/s, world
        float boost;
        float yaw;
        glm::vec3 velocity;
    };
    const float diagonal = 5.f / std::sqrt(2.f);
    const Case cases[] = {
        {"walking forward", {0, 0, 0.7f}, 1.f, 0, {0, 0, 0.7f}},
        {"sprinting forward", {0, 0, 5}, 1.f, 0, {0, 0, 5}},
        {"boosted forward", {0, 0, 5}, 1.4f, 0, {0, 0, 13.72f}},
        {"boosted backward", {0, 0, -5}, 1.4f, 0, {0, 0, -13.72f}},
        {"boosted sideways", {-5, 0, 0}, 1.4f, 0, {-7, 0, 0}},
        // Halfway round the ellipse: 5 m/s x 1.7637.
        {"boosted diagonal", {diagonal, 0, diagonal}, 1.4f, 0, glm::vec3(8.818f, 0, 8.818f) / std::sqrt(2.f)},
        // Ahead is where the character faces, not +z.
        {"boosted forward, turned", {5, 0, 0}, 1.4f, 90, {13.72f, 0, 0}},
        {"boosted along +z, turned", {0, 0, 5}, 1.4f, 90, {0, 0, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Floor(1.f, 64);
        Character({32, 1, 32}, c.yaw);
        motor->boostMults = c.boost;
        motor->inputMoveDirection = c.input;
        Steps(60);
        ASSERT_TRUE(motor->grounded);
        EXPECT_NEAR(motor->OjectVelocity.x, c.velocity.x, 0.02f);
        EXPECT_NEAR(motor->OjectVelocity.y, 0.f, 0.02f);
        EXPECT_NEAR(motor->OjectVelocity.z, c.velocity.z, 0.02f);
        EXPECT_NEAR(motor->movement.velocity.x, c.velocity.x, 0.02f);
        EXPECT_NEAR(motor->movement.velocity.z, c.velocity.z, 0.02f);
    }
}

// The velocity the character shows and sends is what the capsule did over
// the step, not what it wished: zero against a wall, and no phantom fall
// from the reach down for the ground when it walks off an edge.
TEST_F(CharacterMotorTest, ReportsTheVelocityTheCapsuleMovedAtEveryStep) {
    Floor(1.f);                                 // x, z in 0..16
    Box("Wall", {8, 2, 8}, {16, 2, 1});         // across the floor at z = 7.5..8.5
    Character({3, 1, 3});
    // Its last move off the edge reaches 0.4 m down in one 0.02 s step,
    // which is given back: as a velocity, past the deadly 20 m/s.
    motor->controller()->stepOffset = 0.4f;
    float fastestFall = 0.f;
    const auto step = [&] {
        const glm::vec3 before = Feet();
        Steps(1);
        const glm::vec3 moved = (Feet() - before) / Time::fixedDeltaTime();
        EXPECT_NEAR(glm::length(motor->OjectVelocity - moved), 0.f, 1e-3f) << "at " << Feet().z;
        fastestFall = std::min(fastestFall, motor->OjectVelocity.y);
    };
    motor->inputMoveDirection = {0, 0, 5};
    for (int i = 0; i < 100; ++i) step();
    EXPECT_NEAR(Feet().z, 7.5f - 0.5f, 0.05f) << "stopped by the wall";
    EXPECT_NEAR(glm::length(motor->OjectVelocity), 0.f, 1e-3f);

    // Back and off the edge at z = 0, then half a second of falling.
    motor->inputMoveDirection = {0, 0, -5};
    for (int i = 0; i < 200 && motor->grounded; ++i) step();
    ASSERT_FALSE(motor->grounded);
    for (int i = 0; i < 25; ++i) step();
    EXPECT_LT(motor->OjectVelocity.y, -10.f) << "half a second at 20 m/s^2";
    EXPECT_GT(fastestFall, -20.f) << "walking off an edge is no deadly fall";
}

// A body placed anew every frame in the air (a scripted walk over a drop)
// falls a little each step and is put back: that builds no fall speed,
// while a real fall from the last place still does.
TEST_F(CharacterMotorTest, ABodyPlacedEveryFrameBuildsNoFallSpeed) {
    Floor(1.f);
    Character({3, 1, 3});
    float fastestFall = 0.f;
    for (int frame = 0; frame < 120; ++frame) {
        motor->transform()->SetPosition({3.f + frame * 0.05f, 4.f, 3.f});  // 3 m over the floor
        Steps(1);
        fastestFall = std::min(fastestFall, motor->OjectVelocity.y);
    }
    EXPECT_GT(fastestFall, -1.f) << "two seconds held in the air are no fall";
    for (int i = 0; i < 20; ++i) Steps(1);
    EXPECT_LT(motor->movement.velocity.y, -5.f) << "let go, it falls";
}

// A climb lasts only while it is renewed: the character rises at the
// ladder's speed from the floor, and once let go falls back as from that
// height, not with the fall speed gravity would have built meanwhile.
TEST_F(CharacterMotorTest, ClimbsOnlyWhileTheClimbIsRenewedEveryFrame) {
    Floor(1.f);
    Character({3, 1, 3});
    climber->speed = 2.f;
    Steps(100);  // 2 s
    EXPECT_TRUE(motor->climb) << "renewed after the last step";
    EXPECT_NEAR(Feet().y, 1.f + 4.f, 0.1f);
    EXPECT_FALSE(motor->grounded);

    climber->speed = 0.f;
    Steps(1);
    EXPECT_FALSE(motor->climb) << "cleared after the step";
    float fastestFall = 0.f;
    for (int i = 0; i < 100 && !motor->grounded; ++i) {
        Steps(1);
        fastestFall = std::min(fastestFall, motor->OjectVelocity.y);
    }
    EXPECT_TRUE(motor->grounded);
    EXPECT_NEAR(Feet().y, 1.f, 0.05f);
    EXPECT_GT(fastestFall, -13.f) << "a fall of 4 m lands at about 12.6 m/s";
}

// On a ladder the character cannot back off into the air; from the ground
// it can, and what is not away from the ladder always moves it.
TEST_F(CharacterMotorTest, AMoveAwayFromTheFacingIsDroppedWhileClimbingOffTheGround) {
    struct Case {
        const char* name;
        bool climbing;
        bool inTheAir;
        glm::vec3 input;  // the character faces +z
        bool moves;
    };
    const Case cases[] = {
        {"climbing in the air, away", true, true, {0, 0, -2}, false},
        {"climbing in the air, away and aside", true, true, {2, 0, -1}, false},
        {"climbing in the air, towards the ladder", true, true, {0, 0, 2}, true},
        {"climbing in the air, sideways", true, true, {2, 0, 0}, true},
        {"climbing from the ground, away", true, false, {0, 0, -2}, true},
        {"falling without climbing, away", false, true, {0, 0, -2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Floor(1.f);
        Character({8, c.inTheAir && !c.climbing ? 12.f : 1.f, 8});
        if (c.climbing) {
            // A metre up the ladder, or just on it: the climb of the frame
            // before marks the step that reads the input.
            climber->speed = 2.f;
            Steps(c.inTheAir ? 25 : 1);
        }
        const glm::vec3 start = Feet();
        motor->inputMoveDirection = c.input;
        Steps(5);
        const float moved = glm::length(glm::vec3(Feet().x - start.x, 0.f, Feet().z - start.z));
        if (c.moves) EXPECT_GT(moved, 0.004f);
        else EXPECT_LT(moved, 1e-4f);
    }
}

}  // namespace
}  // namespace dravik::testing
