// Rigid bodies: falling and resting, teleports, kinematic switching,
// explosions, fast small bodies and refused input.
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/scene.h"
#include "engine/physics/joints.h"
#include "tests/physics/physics_fixture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dravik::testing {
namespace {

// Builds small scenes of boxes, spheres, joints and chunk floors, advances them by a set number of
// steps, then compares transforms, velocities, ray hits and log text with values worked out by
// hand. The expected numbers rest on a step of 0.02 s: ten steps at 2 m/s cover 0.4 m, and fifty
// steps are one second. Some checks read state straight after a call with no step between, so they
// also pin down which changes take effect at once. Loops over cases clear up between rounds, by
// destroying the object or calling Fresh(), so that one case cannot disturb the next.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using BodyTest = PhysicsTest;

TEST_F(BodyTest, FallsAndRestsOnAChunkFloorThroughARebuild) {
    MeshCollider* floor = Floor(1.f);
    GameObject* crate = Box("Crate", {4, 5, 4});
    Rigidbody* rb = Body(crate, 10.f);
    // Five seconds: the 3.5 m drop takes under one, and the rest lets the crate settle. The
    // floor's top is at y = 1, so a unit crate rests with its centre at 1.5.
    Steps(250);
    EXPECT_NEAR(crate->transform()->position().y, 1.5f, 0.05f);
    EXPECT_NEAR(glm::length(rb->velocity()), 0.f, 0.05f);
    // The chunk is rebuilt under it (none, then the same blocks): it stays put.
    const Mesh same = VoxelSurface::Columns(16, [](int, int) { return 1; });
    // No step runs while the mesh is null. The 20 steps after each swap are 0.4 s, in which an
    // unsupported crate would fall about 0.8 m, far outside the 0.05 tolerance.
    for (int round = 0; round < 3; ++round) {
        floor->SetMesh(nullptr);
        floor->SetMesh(&same);
        Steps(20);
    }
    EXPECT_NEAR(crate->transform()->position().y, 1.5f, 0.05f);
    // Woken, it still stands on the rebuilt floor.
    rb->WakeUp();
    Steps(50);
    EXPECT_NEAR(crate->transform()->position().y, 1.5f, 0.05f);
}

TEST_F(BodyTest, TeleportKeepsVelocity) {
    GameObject* ball = Sphere("Ball", {0, 0, 0}, 0.25f);
    Rigidbody* rb = Body(ball);
    rb->useGravity = false;
    rb->SetVelocity({2, 0, 0});
    Steps(10);
    EXPECT_NEAR(ball->transform()->position().x, 0.4f, 1e-3f);
    ball->transform()->SetPosition({0, 10, 0});
    Steps(1);
    EXPECT_NEAR(rb->velocity().x, 2.f, 1e-4f);
    // One step on from the new place: 0 + 2 m/s * 0.02 s = 0.04. Carrying on from the old x would
    // give 0.44.
    EXPECT_NEAR(ball->transform()->position().x, 0.04f, 1e-3f);
    EXPECT_NEAR(ball->transform()->position().y, 10.f, 1e-4f);
}

TEST_F(BodyTest, KinematicSwitchingStopsFollowsAndPushes) {
    GameObject* lift = Box("Lift", {0, 5, 0});
    Rigidbody* rb = Body(lift);
    Steps(20);
    // Free fall for 0.4 s gives about -3.9 m/s. The body must really be moving here, or the zero
    // velocity checked after the switch would prove nothing.
    ASSERT_LT(rb->velocity().y, -1.f);
    const float heldAt = lift->transform()->position().y;
    rb->isKinematic = true;  // a ragdoll coming to rest, a client's car
    Steps(10);
    EXPECT_EQ(rb->velocity(), glm::vec3(0.f));
    EXPECT_FLOAT_EQ(lift->transform()->position().y, heldAt);

    // Moved by script, it pushes a dynamic crate standing in its way.
    GameObject* crate = Box("Crate", {3, heldAt, 0});
    Rigidbody* crateBody = Body(crate);
    crateBody->useGravity = false;
    // 0.1 m a step is 5 m/s. The lift's front face meets the crate's near face at x = 2.5 when i =
    // 20, and the lift ends at x = 3.9 with its front at 4.4, so a crate that was pushed cannot
    // still be at 3.
    for (int i = 0; i < 40; ++i) {
        lift->transform()->SetPosition({0.1f * static_cast<float>(i), heldAt, 0});
        Steps(1);
    }
    EXPECT_GT(crate->transform()->position().x, 4.2f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({-5, heldAt, 0}, {1, 0, 0}, hit));
    EXPECT_EQ(hit.rigidbody, rb);
    // The ray comes from -x and meets the lift's rear face: 3.9 - 0.5 = 3.4.
    EXPECT_NEAR(hit.point.x, 0.1f * 39 - 0.5f, 1e-3f);

    rb->isKinematic = false;
    Steps(5);
    EXPECT_LT(lift->transform()->position().y, heldAt);
}

TEST_F(BodyTest, ExplosionFallsOffWithDistanceAndLifts) {
    struct Case {
        const char* what;
        glm::vec3 at;
    };
    const Case cases[] = {
        {"at the blast", {0, 0, 0}},
        {"close", {1, 0, 0}},
        {"half way", {2, 0, 0}},
        {"beyond the radius", {5, 0, 0}},
    };
    const float radius = 4.f, force = 10.f, lift = 1.f;
    float speeds[4];
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].what);
        // Each ball and its blast sit 10 m further along z than the last, well outside the 4 m
        // radius of the neighbouring blast.
        GameObject* o = Sphere(cases[i].what, cases[i].at + glm::vec3(0, 0, 10.f * static_cast<float>(i)), 0.1f);
        Rigidbody* rb = Body(o);
        rb->useGravity = false;
        rb->AddExplosionForce(force, glm::vec3(0, 0, 10.f * static_cast<float>(i)), radius, lift, ForceMode::VelocityChange);
        // Read without a step: VelocityChange has to show in the velocity as soon as the call
        // returns.
        const glm::vec3 v = rb->velocity();
        ASSERT_TRUE(IsFinite(v));
        speeds[i] = glm::length(v);
        // The ball at the centre has no sideways direction to be pushed in, and the one beyond the
        // radius gets no push, so only the middle two have a direction to check.
        if (i > 0 && i < 3) {
            EXPECT_GT(v.y, 0.f);  // pushed from below the blast: lifted
            EXPECT_GT(v.x, 0.f);  // and away from it
        }
    }
    EXPECT_NEAR(speeds[0], force, 1e-4f);  // full strength, straight up
    EXPECT_GT(speeds[0], speeds[1]);
    // Strength is 1 - distance / radius, measured from the true blast centre: 1 m of 4 leaves
    // 0.75, so 7.5 m/s. The lift only tilts the push; measuring from a centre lowered by 1 m would
    // give a distance of 1.41 and about 6.5 m/s.
    EXPECT_NEAR(speeds[1], force * 0.75f, 1e-4f);
    EXPECT_NEAR(speeds[2], force * 0.5f, 1e-4f);
    EXPECT_EQ(speeds[3], 0.f);
}

TEST_F(BodyTest, FastGrenadeStaysAboveAChunkFloor) {
    Floor(1.f);
    // At 150 m/s the grenade covers 3 m in a step, more than the 2 m between its start and the
    // floor's top, so checking only where each step ends would miss the floor. Even 30 m/s is 0.6
    // m a step against a 0.12 m wide ball.
    for (const float speed : {30.f, 80.f, 150.f}) {
        SCOPED_TRACE(speed);
        GameObject* grenade = Sphere("Grenade", {8, 3, 8}, 0.06f);
        Rigidbody* rb = Body(grenade, 0.4f);
        rb->SetVelocity({3, -speed, 1});
        Steps(50);
        EXPECT_GT(grenade->transform()->position().y, 1.f);
        Scene::DestroyImmediate(grenade);
    }
}

TEST_F(BodyTest, ChildCollidersJoinTheBody) {
    GameObject* car = GameObject::Create("Car");
    car->transform()->SetPosition({0, 10, 0});
    Rigidbody* rb = Body(car, 100.f);
    rb->useGravity = false;
    GameObject* hood = Box("Hood", {0, 0, 0}, {2, 0.5f, 1});
    hood->transform()->SetParent(car->transform(), false);
    hood->transform()->SetLocalPosition({0, 0, 2});
    RaycastHit hit;
    // The car has no collider of its own, so the hit has to be the hood at z = 2, while the body
    // reported is the one on its parent.
    ASSERT_TRUE(Physics::Raycast({0, 20, 2}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject(), hood);
    EXPECT_EQ(hit.rigidbody, rb);
    EXPECT_EQ(hood->GetComponent<BoxCollider>()->attachedRigidbody(), rb);
    // The body carries it.
    rb->SetVelocity({0, 0, 5});
    Steps(10);
    // Local offset 2 plus 5 m/s for 0.2 s gives 3.
    EXPECT_NEAR(hood->transform()->position().z, 3.f, 1e-3f);
    // Without the body it is a static collider where it stands.
    Scene::DestroyImmediate(rb);
    EXPECT_EQ(hood->GetComponent<BoxCollider>()->attachedRigidbody(), nullptr);
    // No step has run since the body was destroyed, so the hood must already answer queries as a
    // static collider at z = 3, where the body had carried it.
    ASSERT_TRUE(Physics::Raycast({0, 20, 3}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject(), hood);
}

TEST_F(BodyTest, NonFiniteInputIsRefusedOncePerKind) {
    GameObject* car = Box("Car", {0, 0, 0});
    Rigidbody* rb = Body(car);
    rb->useGravity = false;
    Steps(1);
    // Capturing starts after the setup, so the count below covers only the refused calls.
    LogCapture log;
    const glm::vec3 bad(kNaN, 0, 0);
    rb->AddForce(bad);
    rb->AddForce(bad);
    rb->AddForce(bad, ForceMode::Impulse);
    rb->SetVelocity(glm::vec3(0, std::numeric_limits<float>::infinity(), 0));
    // The force itself is finite; the bad point alone is enough to have the call refused, under
    // its own kind.
    rb->AddForceAtPosition({0, 1, 0}, bad);
    rb->AddExplosionForce(kNaN, {0, 0, 0}, 5);
    EXPECT_TRUE(log.Contains("Physics: ignored non-finite force on 'Car'")) << log.Dump();
    EXPECT_TRUE(log.Contains("Physics: ignored non-finite impulse on 'Car'")) << log.Dump();
    EXPECT_TRUE(log.Contains("Physics: ignored non-finite velocity on 'Car'")) << log.Dump();
    EXPECT_TRUE(log.Contains("Physics: ignored non-finite force position on 'Car'")) << log.Dump();
    EXPECT_TRUE(log.Contains("Physics: ignored non-finite explosion on 'Car'")) << log.Dump();
    // Six bad calls give five warnings, because the second plain AddForce repeats a kind already
    // reported. The impulse counts as a kind of its own.
    EXPECT_EQ(log.Count(LogLevel::Warning), 5) << log.Dump();
    // A script writing a NaN position does not poison the world.
    car->transform()->SetPosition(bad);
    Steps(2);
    EXPECT_TRUE(log.Contains("Physics: ignored non-finite position on 'Car'")) << log.Dump();
    // Gravity is off, so any speed here would have come from one of the refused inputs.
    EXPECT_EQ(rb->velocity(), glm::vec3(0.f));
    car->transform()->SetPosition({0, 0, 0});
    RaycastHit hit;
    EXPECT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit));
}

TEST_F(BodyTest, BadSizesAreClampedWithAWarning) {
    struct Case {
        const char* what;
        void (*make)(GameObject*);
        const char* warning;
    };
    const Case cases[] = {
        {"zero box", [](GameObject* o) { o->AddComponent<BoxCollider>()->size = {0, 1, 1}; },
         "Physics: box size <= 0 or not finite; clamped to 1 mm on 'Thing'"},
        {"negative radius", [](GameObject* o) { o->AddComponent<SphereCollider>()->radius = -1; },
         "Physics: sphere radius <= 0 or not finite; clamped to 1 mm on 'Thing'"},
        {"zero scale", [](GameObject* o) {
             o->transform()->SetLocalScale({1, 0, 1});
             o->AddComponent<BoxCollider>();
         },
         "Physics: zero or non-finite scale; collider left without a shape on 'Thing'"},
        {"zero mass", [](GameObject* o) {
             o->AddComponent<SphereCollider>();
             o->AddComponent<Rigidbody>()->mass = 0;
         },
         "Physics: mass <= 0 or not finite; using 0.01 kg on 'Thing'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Opened before the object exists, and anew for each case, so a warning given while adding
        // the component is caught and counted for that case alone.
        LogCapture log;
        GameObject* o = GameObject::Create("Thing");
        c.make(o);
        Steps(3);
        EXPECT_TRUE(log.Contains(c.warning)) << log.Dump();
        // Exactly one after three steps: the warning must not come back on every step.
        EXPECT_EQ(log.Count(LogLevel::Warning), 1) << log.Dump();
        Scene::DestroyImmediate(o);
    }
}

TEST_F(BodyTest, JointsHoldRagdollPartsTogether) {
    // A pendulum on a world hinge about z swings in the x-y plane, keeping its length.
    GameObject* bob = Sphere("Bob", {2, 10, 0}, 0.2f);
    Body(bob);
    auto* hinge = bob->AddComponent<HingeJoint>();
    // The anchor is in the bob's own space: (2, 10, 0) + (-2, 0, 0) puts the pivot at (0, 10, 0).
    // With no connectedBody the hinge holds to the world.
    hinge->anchor = {-2, 0, 0};
    hinge->axis = {0, 0, 1};
    // An upper arm hanging from a fixed torso by a shoulder.
    GameObject* torso = Box("Torso", {10, 10, 0});
    Body(torso)->isKinematic = true;
    GameObject* arm = Box("Arm", {10, 8.5f, 0}, {0.3f, 1, 0.3f});
    Rigidbody* armBody = Body(arm);
    auto* shoulder = arm->AddComponent<CharacterJoint>();
    shoulder->connectedBody = torso->GetComponent<Rigidbody>();
    // The top of the 1 m arm: 8.5 + 0.5 puts the shoulder at (10, 9, 0), the point the loop
    // expects it to keep.
    shoulder->anchor = {0, 0.5f, 0};
    shoulder->axis = {0, -1, 0};
    armBody->SetVelocity({3, 0, 2});
    float lowest = 10.f;
    for (int i = 0; i < 100; ++i) {
        Steps(1);
        const glm::vec3 p = bob->transform()->position();
        EXPECT_NEAR(glm::length(p - glm::vec3(0, 10, 0)), 2.f, 0.05f);
        EXPECT_NEAR(p.z, 0.f, 0.01f);
        EXPECT_NEAR(glm::length(arm->transform()->TransformPoint({0, 0.5f, 0}) - glm::vec3(10, 9, 0)), 0.f, 0.05f);
        lowest = std::min(lowest, p.y);
    }
    // The bottom of the swing is 10 - 2 = 8. Without this check a bob frozen at its start would
    // pass every test in the loop.
    EXPECT_LT(lowest, 8.5f);  // it swung down
}

// Joint limits hold against a hard push either way, and bind: the part
// reaches its limit instead of merely moving little.
TEST_F(BodyTest, JointLimitsStopTheSwing) {
    Physics::SetGravity({0, 0, 0});
    struct Case {
        const char* what;
        float minAngle, maxAngle;
        float push;  // m/s across the hinge at the start
    };
    const Case cases[] = {
        {"symmetric, pushed up", -30, 30, 6},
        {"symmetric, pushed down", -30, 30, -6},
        {"lopsided, pushed up", -10, 50, 6},
        {"lopsided, pushed down", -10, 50, -6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        // Set after Fresh() and before any step, so the starting push alone drives the bob into
        // its limit.
        Physics::SetGravity({0, 0, 0});
        // A bob 2 m out along +x from a world hinge about +z: angles count
        // from +x towards +y.
        GameObject* bob = Sphere("Bob", {2, 10, 0}, 0.2f);
        Rigidbody* rb = Body(bob);
        auto* hinge = bob->AddComponent<HingeJoint>();
        hinge->anchor = {-2, 0, 0};
        hinge->axis = {0, 0, 1};
        hinge->useLimits = true;
        hinge->minAngle = c.minAngle;
        hinge->maxAngle = c.maxAngle;
        // 6 m/s at 2 m from the pivot is 3 rad/s, about 172 degrees a second, so even the 50
        // degree limit is met within some 15 of the 100 steps.
        rb->SetVelocity({0, c.push, 0});
        float lo = 0.f, hi = 0.f;
        for (int i = 0; i < 100; ++i) {
            Steps(1);
            const glm::vec3 p = bob->transform()->position() - glm::vec3(0, 10, 0);
            // Taken about the pivot: a bob at (1.73, 1) from it reads 30 degrees.
            const float angle = glm::degrees(std::atan2(p.y, p.x));
            lo = std::min(lo, angle), hi = std::max(hi, angle);
        }
        // The side pushed towards picks the limit that must be reached. The lopsided cases tell
        // the two apart: pushed up, the bob must get to 50, and swapped or mirrored limits would
        // stop it near 10.
        const float limit = c.push > 0.f ? c.maxAngle : c.minAngle;
        const float reached = c.push > 0.f ? hi : lo;
        EXPECT_NEAR(reached, limit, 3.f);
        // Both sides are checked whatever the push, since the bob may rebound from one limit
        // towards the other.
        EXPECT_GE(lo, c.minAngle - 3.f);
        EXPECT_LE(hi, c.maxAngle + 3.f);
    }

    // A shoulder's cone: the arm swung hard stays within swingLimit of its axis.
    for (const float swing : {20.f, 45.f}) {
        SCOPED_TRACE(swing);
        Fresh();
        Physics::SetGravity({0, 0, 0});
        GameObject* torso = Box("Torso", {0, 10, 0});
        Body(torso)->isKinematic = true;
        GameObject* arm = Box("Arm", {0, 8.5f, 0}, {0.3f, 1, 0.3f});
        Rigidbody* armBody = Body(arm);
        auto* shoulder = arm->AddComponent<CharacterJoint>();
        shoulder->connectedBody = torso->GetComponent<Rigidbody>();
        shoulder->anchor = {0, 0.5f, 0};
        shoulder->axis = {0, -1, 0};
        shoulder->swingLimit = swing;
        armBody->SetVelocity({8, 0, 3});
        float widest = 0.f, last = 0.f;
        for (int i = 0; i < 100; ++i) {
            Steps(1);
            const glm::vec3 down = arm->transform()->rotation() * glm::vec3(0, -1, 0);
            // The torso is kinematic and upright, so the cone's axis stays world down and -down.y
            // is the cosine of the swing: 1 gives 0 degrees, 0.707 gives 45. Rounding can carry it
            // just past 1, where acos would return NaN, hence the clamp.
            last = glm::degrees(std::acos(std::clamp(-down.y, -1.f, 1.f)));
            widest = std::max(widest, last);
        }
        // Bullet's cone limit is soft: a hard fling overshoots a little, then
        // is pulled back inside. Unlimited, this push swings it past 90 degrees.
        EXPECT_GE(widest, swing - 2.f);
        // For a limit of 20 the widest swing must fall between 18 and 32 degrees, and the arm must
        // end at 22 or less.
        EXPECT_LE(widest, swing + 12.f);
        EXPECT_LE(last, swing + 2.f);
    }
}

}  // namespace
}  // namespace dravik::testing
