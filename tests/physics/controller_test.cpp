// The walking capsule and the motor: walking, steps, walls, slopes, jumps,
// platforms, teleports, its own hierarchy, the no-collide layer.
#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/type_info.h"
#include "engine/physics/walking_motor.h"
#include "tests/physics/physics_fixture.h"

#include <algorithm>
#include <cmath>

namespace dravik::testing {
namespace {

// Counts its steps and may cap its speed, as game motors do.
class TestMotor : public WalkingMotor {
    DRAVIK_COMPONENT(TestMotor, WalkingMotor)
public:
    int steps = 0;
    float cap = -1.f;
    float MaxSpeedInDirection(const glm::vec3& d) const override {
        return cap >= 0.f ? cap : WalkingMotor::MaxSpeedInDirection(d);
    }

protected:
    void OnMotorStep(float) override { ++steps; }
};
DRAVIK_TYPE(TestMotor)

// Remembers what crashed into its object.
class CrashProbe : public Component {
    DRAVIK_COMPONENT(CrashProbe, Component)
public:
    Collider* hitBy = nullptr;
    float speed = 0.f;
    void OnCollisionEnter(const Collision& c) override {
        hitBy = c.collider;
        speed = glm::length(c.relativeVelocity);
    }
};
DRAVIK_TYPE(CrashProbe)

std::string Str(const glm::vec3& v) { return std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z); }

class ControllerTest : public PhysicsTest {
protected:
    // A walker on a 16 x 16 floor whose top is y = 1.
    TestMotor* WalkerOnFloor(const glm::vec3& feet = {3, 1, 3}) {
        Floor(1.f);
        CharacterController* cc = Walker("Walker", feet);
        motor = cc->gameObject()->AddComponent<TestMotor>();
        Steps(5);  // settle onto the floor
        return motor;
    }
    glm::vec3 Feet() const { return motor->transform()->position(); }
    TestMotor* motor = nullptr;
};

TEST_F(ControllerTest, WalksOnTheFloorAtTheLimitSpeed) {
    WalkerOnFloor();
    ASSERT_TRUE(motor->grounded);
    EXPECT_NEAR(Feet().y, 1.f, 0.05f);
    motor->inputMoveDirection = {0, 0, 1};
    Steps(100);
    EXPECT_TRUE(motor->grounded);
    EXPECT_NEAR(motor->controller()->velocity().z, 5.f, 0.05f);
    EXPECT_NEAR(motor->movement.velocity.z, 5.f, 0.05f);
    EXPECT_NEAR(Feet().y, 1.f, 0.05f);
    EXPECT_GT(Feet().z, 3.f + 9.f);  // 2 s at 5 m/s, less the speed-up
    EXPECT_EQ(motor->steps, 105);
    EXPECT_TRUE(motor->IsActive);
}

TEST_F(ControllerTest, ClimbsStepsUpToStepOffsetAndStopsAtWalls) {
    struct Case {
        const char* what;
        float rise;   // metres above the floor
        bool climbs;
    };
    const Case cases[] = {
        {"low step", 0.15f, true},
        {"just under the offset", 0.28f, true},
        // Over the offset but under the capsule's radius: the rounded bottom
        // meets the edge on a slant it could stand on, which must not lift it.
        {"just over the offset", 0.4f, false},
        {"knee high", 0.6f, false},
        {"wall", 3.f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        WalkerOnFloor({3, 1, 3});
        // A slab across the path from z = 6 on, its top `rise` above the floor.
        Box("Step", {8, 1 + c.rise / 2, 16}, {16, c.rise, 20});
        motor->inputMoveDirection = {0, 0, 1};
        uint32_t touched = 0;
        for (int i = 0; i < 100; ++i) {
            Steps(1);
            if (i >= 80) touched |= motor->controller()->collisionFlags();
        }
        if (c.climbs) {
            EXPECT_GT(Feet().z, 7.f);
            EXPECT_NEAR(Feet().y, 1.f + c.rise, 0.05f);
        } else {
            EXPECT_NEAR(Feet().z, 6.f - 0.5f, 0.05f);  // the capsule's front against the face
            EXPECT_NEAR(Feet().y, 1.f, 0.05f);
            EXPECT_TRUE(touched & kCollidedSides);  // still pressing against it
            EXPECT_NEAR(motor->movement.velocity.z, 0.f, 0.1f);
        }
    }
}

TEST_F(ControllerTest, SlidesDownSlopesSteeperThanTheLimit) {
    struct Case {
        float degrees;
        bool slides;
    };
    const Case cases[] = {{30.f, false}, {60.f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        Fresh();
        Floor(-20.f, 16, {-8, 0, -8});
        GameObject* ramp = Box("Ramp", {0, 0, 0}, {10, 1, 10});
        ramp->transform()->SetEulerAngles({c.degrees, 0, 0});  // rising towards -z
        CharacterController* cc = Walker("Walker", {0, 3, 0});
        auto* m = cc->gameObject()->AddComponent<TestMotor>();
        Steps(30);
        const glm::vec3 start = cc->transform()->position();
        Steps(30);
        const glm::vec3 end = cc->transform()->position();
        if (c.slides) {
            EXPECT_LT(end.y, start.y - 0.5f);
            EXPECT_GT(end.z, start.z + 0.5f);  // downhill is +z
        } else {
            EXPECT_NEAR(glm::length(end - start), 0.f, 0.02f);
            EXPECT_TRUE(m->grounded);
        }
    }
}

TEST_F(ControllerTest, JumpsToItsBaseAndExtraHeight) {
    struct Case {
        const char* what;
        float extra;
        int holdSteps;
        float apex;
    };
    const Case cases[] = {
        {"tap", 0.5f, 1, 1.f},
        {"held", 0.5f, 200, 1.5f},
        {"no extra", 0.f, 200, 1.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        WalkerOnFloor();
        motor->jumping.extraHeight = c.extra;
        const float ground = Feet().y;
        float top = ground;
        for (int i = 0; i < 120; ++i) {
            motor->inputJump = i < c.holdSteps;
            Steps(1);
            top = std::max(top, Feet().y);
        }
        EXPECT_NEAR(top - ground, c.apex, 0.08f);
        EXPECT_TRUE(motor->grounded);
    }
}

TEST_F(ControllerTest, RidesAMovingPlatformAndKeepsItsSpeedOnLeaving) {
    Floor(-10.f);
    GameObject* deck = Box("Deck", {0, 0, 0}, {6, 0.5f, 6});
    Body(deck)->isKinematic = true;
    CharacterController* cc = Walker("Rider", {0, 0.25f, 0});
    auto* m = cc->gameObject()->AddComponent<TestMotor>();
    Steps(5);
    ASSERT_TRUE(m->grounded);
    for (int i = 1; i <= 100; ++i) {
        deck->transform()->SetPosition({0.02f * static_cast<float>(i), 0, 0});  // 1 m/s
        Steps(1);
    }
    EXPECT_NEAR(cc->transform()->position().x, 2.f, 0.05f);
    EXPECT_NEAR(cc->transform()->position().y, 0.25f, 0.05f);
    EXPECT_NEAR(m->movingPlatform.platformVelocity.x, 1.f, 0.05f);
    // Jumping off: the platform's speed goes along.
    m->inputJump = true;
    deck->transform()->SetPosition({0.02f * 101, 0, 0});
    Steps(1);
    m->inputJump = false;
    deck->transform()->SetPosition({0, -5, 0});
    const float leftAt = cc->transform()->position().x;
    Steps(10);
    EXPECT_FALSE(m->grounded);
    EXPECT_NEAR(m->movement.frameVelocity.x, 1.f, 0.05f);
    EXPECT_NEAR(cc->transform()->position().x - leftAt, 0.2f, 0.03f);
}

TEST_F(ControllerTest, TeleportLeavesVelocityAsItWas) {
    WalkerOnFloor();
    motor->inputMoveDirection = {1, 0, 0};
    Steps(60);
    const glm::vec3 before = motor->controller()->velocity();
    ASSERT_NEAR(before.x, 5.f, 0.05f);
    // A spawn, a seat exit, a lift: the pose is set, the velocity is not.
    motor->transform()->SetPosition({8, 1, 12});
    EXPECT_EQ(motor->controller()->velocity(), before);
    Steps(1);
    EXPECT_NEAR(motor->controller()->velocity().x, 5.f, 0.1f);
    EXPECT_GT(motor->controller()->velocity().y, -20.f);  // no phantom fall speed
}

TEST_F(ControllerTest, IgnoresItsOwnHierarchyAndPassesTriggers) {
    WalkerOnFloor();
    // A held item's collider overlapping the capsule, and a ladder trigger ahead.
    GameObject* held = Box("Held", Feet() + glm::vec3(0, 1, 0.3f), {0.4f, 0.4f, 0.8f});
    held->transform()->SetParent(motor->transform());
    GameObject* ladder = Box("Ladder", Feet() + glm::vec3(0, 1, 2), {2, 2, 0.5f});
    ladder->GetComponent<BoxCollider>()->isTrigger = true;
    motor->inputMoveDirection = {0, 0, 1};
    Steps(50);
    EXPECT_GT(Feet().z, 3.f + 4.f);
    EXPECT_NEAR(Feet().y, 1.f, 0.05f);
}

TEST_F(ControllerTest, WalksThroughTheNoCollideLayerThatRaysStillHit) {
    for (int layer = 0; layer < 31; ++layer) Physics::IgnoreLayerCollision(26, layer);
    WalkerOnFloor();
    // A wall of blocks in layer 26 across the path.
    const Mesh wall = VoxelSurface::Columns(16, [](int, int z) { return z == 0 ? 3 : 0; });
    Chunk("NoCollide", {0, 1.5f, 6}, wall, 26);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({6, 2, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider->gameObject()->layer(), 26);
    EXPECT_NEAR(hit.point.z, 5.5f, 1e-3f);
    motor->inputMoveDirection = {0, 0, 1};
    Steps(60);
    EXPECT_GT(Feet().z, 8.f);
}

TEST_F(ControllerTest, KeepsStandingWhileTheChunkUnderItIsRebuilt) {
    WalkerOnFloor();
    MeshCollider* floor = GameObject::Find("Floor")->GetComponent<MeshCollider>();
    const Mesh dug = VoxelSurface::Columns(16, [](int x, int z) { return x == 3 && z == 3 ? 0 : 1; });
    const Mesh whole = VoxelSurface::Columns(16, [](int, int) { return 1; });
    for (int i = 0; i < 10; ++i) {
        floor->SetMesh(nullptr);
        floor->SetMesh(i % 2 ? &whole : &dug);
        Steps(3);
        EXPECT_GT(Feet().y, 0.f);
    }
    floor->SetMesh(nullptr);
    floor->SetMesh(&whole);
    Steps(10);
    EXPECT_NEAR(Feet().y, 1.f, 0.05f);
    EXPECT_TRUE(motor->grounded);
}

TEST_F(ControllerTest, DynamicBodiesCollideWithItForReal) {
    WalkerOnFloor();
    auto* probe = motor->gameObject()->AddComponent<CrashProbe>();
    GameObject* crate = Box("Crate", Feet() + glm::vec3(-4, 1, 0), {1, 1, 1});
    Rigidbody* rb = Body(crate, 50.f);
    rb->useGravity = false;
    rb->SetVelocity({10, 0, 0});
    Steps(40);
    // It hit the capsule and stopped or bounced back; it did not pass through.
    EXPECT_LT(crate->transform()->position().x, Feet().x - 0.5f);
    EXPECT_LT(rb->velocity().x, 5.f);
    // The crash reaches the character's scripts.
    ASSERT_NE(probe->hitBy, nullptr);
    EXPECT_EQ(probe->hitBy->gameObject(), crate);
    EXPECT_NEAR(probe->speed, 10.f, 0.5f);
}

// A crate on the floor is ground like any other: the walker stands on it,
// walks across it and off it, and its weight does not drive the crate into
// the floor or set it sliding.
TEST_F(ControllerTest, StandsAndWalksOnADynamicBody) {
    Floor(1.f);
    GameObject* crate = Box("Crate", {4, 1.5f, 4}, {3, 1, 3});
    Body(crate, 200.f);
    Steps(20);  // the crate settles
    const glm::vec3 crateAt = crate->transform()->position();
    ASSERT_NEAR(crateAt.y, 1.5f, 0.05f);
    CharacterController* cc = Walker("Walker", {4, 2.3f, 4});
    motor = cc->gameObject()->AddComponent<TestMotor>();
    Steps(30);
    EXPECT_TRUE(motor->grounded);
    EXPECT_NEAR(Feet().y, 2.f, 0.05f);
    ASSERT_NE(cc->groundCollider(), nullptr);
    EXPECT_EQ(cc->groundCollider()->gameObject(), crate);
    motor->inputMoveDirection = {1, 0, 0};
    Steps(12);  // about a metre across the top
    EXPECT_TRUE(motor->grounded);
    EXPECT_NEAR(Feet().y, 2.f, 0.05f);
    Steps(40);  // off the far edge, down to the floor
    EXPECT_GT(Feet().x, 6.5f);
    EXPECT_NEAR(Feet().y, 1.f, 0.05f);
    EXPECT_TRUE(motor->grounded);
    EXPECT_LT(glm::length(crate->transform()->position() - crateAt), 0.05f);
}

// A Rigidbody on the walker's own object is moved with the capsule, never by
// the solver: gravity and crashes leave it where the controller put it.
TEST_F(ControllerTest, DrivesTheBodyOnItsObjectKinematically) {
    WalkerOnFloor();
    Rigidbody* rb = Body(motor->gameObject(), 80.f);
    GameObject* crate = Box("Crate", Feet() + glm::vec3(-4, 1, 0), {1, 1, 1});
    Rigidbody* crateBody = Body(crate, 50.f);
    crateBody->useGravity = false;
    crateBody->SetVelocity({10, 0, 0});
    Steps(40);
    EXPECT_LT(crate->transform()->position().x, Feet().x - 0.5f);  // stopped by the capsule
    EXPECT_NEAR(Feet().x, 3.f, 0.02f);                              // which the crash did not shove
    EXPECT_EQ(rb->velocity(), glm::vec3(0.f));
    motor->inputMoveDirection = {0, 0, 1};
    Steps(60);
    EXPECT_TRUE(motor->grounded);
    EXPECT_NEAR(Feet().y, 1.f, 0.05f);
    EXPECT_GT(Feet().z, 3.f + 4.f);
    // The body reports where the capsule is, and rays find it there.
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Feet() + glm::vec3(0, 5, 0), {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, motor->controller());
    EXPECT_NEAR(hit.point.y, Feet().y + 2.f, 0.05f);
}

// Wandering over rough ground (columns, corners, ledges, jumps) the capsule
// never ends a step inside the ground: every sweep stopped it in time. Half
// size blocks put faces and edges between the capsule's end spheres; a tilt
// makes every edge slanted.
TEST_F(ControllerTest, NeverEndsAStepInsideTheGround) {
    struct Case {
        const char* what;
        float scale;
        glm::vec3 turn;  // degrees
    };
    const Case cases[] = {
        {"whole blocks", 1.f, {0, 0, 0}},
        {"half blocks", 0.5f, {0, 0, 0}},
        {"half blocks, tilted and turned", 0.5f, {8, 30, 5}},
    };
    const Mesh rough = VoxelSurface::Columns(16, [](int x, int z) { return 1 + (x * 5 + z * 3 + x * z) % 4; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        MeshCollider* ground = Chunk("Ground", {0, 0, 0}, rough);
        ground->transform()->SetLocalScale(glm::vec3(c.scale));
        const glm::vec3 middle = ground->transform()->TransformPoint({8, 0, 8});
        ground->transform()->SetRotation(glm::quat(glm::radians(c.turn)));
        ground->transform()->SetPosition(middle - ground->transform()->TransformPoint({8, 0, 8}));
        const float half = 5.5f * c.scale;  // stay this far from the middle
        CharacterController* cc = Walker("Walker", middle + glm::vec3(0, 4, 0));
        motor = cc->gameObject()->AddComponent<TestMotor>();
        Random::InitState(5);
        const int steps = Sanitized() ? 300 : 1500;
        int grounded = 0;
        for (int i = 0; i < steps; ++i) {
            if (i % 25 == 0) {
                const float a = Random::Range(0.f, 6.2832f);
                motor->inputMoveDirection = {std::sin(a), 0, std::cos(a)};
            }
            motor->inputJump = i % 90 < 5;
            const glm::vec3 off = Feet() - middle;
            if (std::abs(off.x) > half || std::abs(off.z) > half)
                motor->inputMoveDirection = SafeNormalize(glm::vec3(-off.x, 0, -off.z));
            Steps(1);
            grounded += motor->grounded ? 1 : 0;
            // The capsule less a hair: spheres at its ends and between them.
            for (const float y : {0.5f, 0.75f, 1.f, 1.25f, 1.5f}) {
                Collider* inside[4];
                const int n = Physics::OverlapSphere(Feet() + glm::vec3(0, y, 0), 0.49f, inside);
                for (int k = 0; k < n; ++k)
                    ASSERT_NE(inside[k], ground) << "step " << i << " at " << Str(Feet());
            }
        }
        EXPECT_GT(grounded, steps / 2);
    }
}

// Walking capsules block each other: one walked into another, head on or
// glancing, stops against it or is turned aside, and never ends a step
// inside it; a thinner, shorter one meets a taller one the same way.
TEST_F(ControllerTest, WalkersStopAgainstEachOther) {
    struct Case {
        const char* what;
        float offset;  // sideways, metres
        float radius, height;
    };
    const Case cases[] = {
        {"head on", 0.f, 0.5f, 2.f},
        {"glancing", 0.6f, 0.5f, 2.f},
        {"a child into a grown-up", 0.2f, 0.3f, 1.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Floor(0.f);
        CharacterController* standing = Walker("Standing", {8, 0.05f, 8});
        CharacterController* cc = Walker("Walker", {4, 0.05f, 8 + c.offset});
        cc->radius = c.radius;
        cc->height = c.height;
        cc->center = {0, c.height / 2, 0};
        motor = cc->gameObject()->AddComponent<TestMotor>();
        motor->inputMoveDirection = {1, 0, 0};
        const float apart = c.radius + standing->radius;
        for (int i = 0; i < 60; ++i) {
            Steps(1);
            const glm::vec3 d = Feet() - standing->transform()->position();
            ASSERT_GE(glm::length(glm::vec2(d.x, d.z)), apart - 1e-3f) << "step " << i;
        }
        if (c.offset == 0.f) EXPECT_NEAR(Feet().x, 8.f - apart, 0.05f);
        else EXPECT_GT(Feet().z - 8.f, c.offset + 0.05f);  // turned aside along its round flank
        EXPECT_NEAR(standing->transform()->position().x, 8.f, 1e-4f);
    }
}

TEST_F(ControllerTest, SpeedLimitIsAnEllipseByDefaultAndVirtual) {
    GameObject* o = GameObject::Create("Motor");
    auto* m = o->AddComponent<WalkingMotor>();
    m->movement.maxForwardSpeed = 6;
    m->movement.maxSidewaysSpeed = 4;
    m->movement.maxBackwardsSpeed = 2;
    struct Case {
        glm::vec3 direction;
        float speed;
    };
    const float diagonal = 6 * 4 / std::sqrt(36.f + 16.f) * std::sqrt(2.f);  // (x/4)^2 + (z/6)^2 = 1 at x = z
    const Case cases[] = {
        {{0, 0, 1}, 6}, {{1, 0, 0}, 4}, {{-1, 0, 0}, 4}, {{0, 0, -1}, 2},
        {glm::normalize(glm::vec3(1, 0, 1)), diagonal}, {{0, 0, 0}, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(m->MaxSpeedInDirection(c.direction), c.speed, 1e-4f);

    WalkerOnFloor();
    motor->cap = 2.f;
    motor->inputMoveDirection = {0, 0, 1};
    Steps(50);
    EXPECT_NEAR(motor->movement.velocity.z, 2.f, 0.02f);
}

}  // namespace
}  // namespace dravik::testing
