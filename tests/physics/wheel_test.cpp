// A four-wheel test car on a block floor: suspension at rest, driving,
// braking, steering, wheel spin and kinematic copies.
#include "engine/core/log.h"
#include "engine/physics/wheel_collider.h"
#include "tests/physics/physics_fixture.h"

#include <glm/gtc/constants.hpp>

#include <array>
#include <cmath>

namespace dravik::testing {
namespace {

// Builds a small car from a box, one Rigidbody and four child wheel colliders, steps the physics
// world and checks what the wheels report against hand-worked numbers. Tests on the ground mostly
// go through SettledCar, which lays the floor, drops the car and waits for the bounce to die out,
// so torque and steering start from rest. The other tests call MakeCar directly, to choose the
// height themselves. Inputs are plain fields on the wheels and take effect only in the Steps that
// follow.
constexpr float kCarMass = 1000.f;
constexpr float kRadius = 0.35f;

struct Car {
    GameObject* root = nullptr;
    Rigidbody* body = nullptr;
    std::array<WheelCollider*, 4> wheels{};  // FL, FR, RL, RR
    // Takes 0 for left and 1 for right, unchecked: front(2) would quietly return the rear left
    // wheel.
    WheelCollider* front(int i) const { return wheels[static_cast<size_t>(i)]; }
    WheelCollider* rear(int i) const { return wheels[static_cast<size_t>(2 + i)]; }
    // Signed speed along the car's nose: negative in reverse, and blind to sideways sliding.
    float speed() const { return glm::dot(body->velocity(), root->transform()->forward()); }
};

class WheelTest : public PhysicsTest {
protected:
    static Car MakeCar(const glm::vec3& at) {
        Car car;
        car.root = Box("Car", at, {1.8f, 0.5f, 4.f});
        car.body = Body(car.root, kCarMass);
        // Must stay in the order of Car::wheels, since front() and rear() pick wheels by index; +z
        // is forward and -x is left.
        const glm::vec3 corners[] = {{-0.9f, -0.1f, 1.4f}, {0.9f, -0.1f, 1.4f}, {-0.9f, -0.1f, -1.4f}, {0.9f, -0.1f, -1.4f}};
        for (size_t i = 0; i < 4; ++i) {
            GameObject* w = GameObject::Create("Wheel" + std::to_string(i));
            w->transform()->SetParent(car.root->transform(), false);
            w->transform()->SetLocalPosition(corners[i]);
            WheelCollider* wc = w->AddComponent<WheelCollider>();
            wc->radius = kRadius;
            wc->suspensionDistance = 0.3f;
            car.wheels[i] = wc;
        }
        return car;
    }
    // A car on a 16 x 16 floor (top y = 1), settled.
    Car SettledCar() {
        Floor(1.f, 16, {-8, 0, -8});
        Floor(1.f, 16, {-8, 0, 8});
        Floor(1.f, 16, {8, 0, -8});
        Floor(1.f, 16, {8, 0, 8});
        // The wheel mounts start at 1.8 - 0.1 = 1.7 and reach 0.3 + 0.35 = 0.65 down, to 1.05, so
        // the car falls just 0.05 before touching the floor.
        Car car = MakeCar({0, 1.8f, 0});
        Steps(150);
        return car;
    }
};

TEST_F(WheelTest, RestsAtTheSuspensionsStaticCompression) {
    // Expected compression is 0.15 + 2452.5 / 35000, about 0.22 of the 0.3 travel. MakeCar sets no
    // spring, so these figures depend on the collider's defaults.
    Car car = SettledCar();
    // The spring's rest point plus the quarter weight it carries.
    const float expected = 0.5f * 0.3f + kCarMass * 9.81f / 4.f / 35000.f;
    float load = 0.f;
    for (WheelCollider* w : car.wheels) {
        SCOPED_TRACE(w->name());
        ASSERT_TRUE(w->isGrounded());
        EXPECT_NEAR(w->compression(), expected, 0.01f);
        WheelHit hit;
        ASSERT_TRUE(w->GetGroundHit(hit));
        EXPECT_EQ(hit.collider->name(), "Floor");
        EXPECT_NEAR(hit.normal.y, 1.f, 1e-4f);
        load += hit.force;
        EXPECT_NEAR(w->rpm(), 0.f, 1.f);
    }
    // The four wheel forces together must carry the whole weight, 9810 within about 294.
    EXPECT_NEAR(load, kCarMass * 9.81f, kCarMass * 9.81f * 0.03f);
    EXPECT_NEAR(glm::length(car.body->velocity()), 0.f, 0.05f);
}

TEST_F(WheelTest, AcceleratesWithRpmMatchingSpeedThenBrakes) {
    Car car = SettledCar();
    car.rear(0)->motorTorque = car.rear(1)->motorTorque = 600.f;
    Steps(100);
    const float v = car.speed();
    EXPECT_GT(v, 2.f);
    // Distance over circumference gives turns per second: at speed 2, 2 / 2.199 * 60 is about 55
    // rpm. The undriven front wheels must match too, so they have to be rolling with the ground.
    const float rpmForSpeed = v / (glm::two_pi<float>() * kRadius) * 60.f;
    for (WheelCollider* w : car.wheels) EXPECT_NEAR(w->rpm(), rpmForSpeed, rpmForSpeed * 0.05f) << w->name();
    EXPECT_NEAR(car.root->transform()->position().x, 0.f, 0.05f);  // straight on

    car.rear(0)->motorTorque = car.rear(1)->motorTorque = 0.f;
    for (WheelCollider* w : car.wheels) w->brakeTorque = 3000.f;
    Steps(100);
    EXPECT_NEAR(car.speed(), 0.f, 0.1f);
    for (WheelCollider* w : car.wheels) EXPECT_NEAR(w->rpm(), 0.f, 3.f);
}

TEST_F(WheelTest, SteersTheRightWay) {
    struct Case {
        float steer;
        float side;  // which way x goes
    };
    for (const Case c : {Case{15.f, 1.f}, Case{-15.f, -1.f}}) {
        SCOPED_TRACE(c.steer);
        Fresh();
        Car car = SettledCar();
        car.front(0)->steerAngle = car.front(1)->steerAngle = c.steer;
        car.rear(0)->motorTorque = car.rear(1)->motorTorque = 400.f;
        Steps(150);
        // Multiplying by side lets one check serve both turns: x = -0.8 with side -1 gives 0.8,
        // which passes.
        EXPECT_GT(car.root->transform()->position().x * c.side, 0.5f);
        const glm::vec3 heading = car.root->transform()->forward();
        EXPECT_GT(heading.x * c.side, 0.05f);
        EXPECT_GT(car.root->transform()->up().y, 0.95f);  // still on its wheels
        WheelHit hit;
        ASSERT_TRUE(car.front(0)->GetGroundHit(hit));
        EXPECT_LT(std::abs(hit.sidewaysSlip), 2.f);
    }
}

TEST_F(WheelTest, ADrivenWheelSpinsUpInTheAir) {
    Car car = MakeCar({0, 50, 0});
    car.rear(0)->motorTorque = 100.f;
    Steps(10);
    EXPECT_FALSE(car.rear(0)->isGrounded());
    const float early = car.rear(0)->rpm();
    Steps(10);
    EXPECT_GT(early, 0.f);
    EXPECT_GT(car.rear(0)->rpm(), early);
    // Exact zero, because no torque or ground contact has acted on this wheel.
    EXPECT_EQ(car.rear(1)->rpm(), 0.f);
    // Braking a free wheel stops it without turning it backwards.
    car.rear(0)->motorTorque = 0.f;
    // Far more torque than is needed to stop the wheel, so a brake not limited at zero would
    // overshoot into reverse.
    car.rear(0)->brakeTorque = 1e5f;
    Steps(2);
    EXPECT_EQ(car.rear(0)->rpm(), 0.f);
}

TEST_F(WheelTest, KinematicCarReportsHitsAndPushesNothing) {
    Floor(1.f, 16, {-8, 0, -8});
    // Mounts at 1.5 reach down to 0.85, below the floor top at 1, so the wheels touch without the
    // car having to settle.
    Car car = MakeCar({0, 1.6f, 0});
    car.body->isKinematic = true;
    for (WheelCollider* w : car.wheels) w->motorTorque = 1000.f;
    Steps(20);
    // Compared exactly: neither gravity, the springs nor the motor torque may move a kinematic
    // body at all.
    EXPECT_EQ(car.root->transform()->position(), glm::vec3(0, 1.6f, 0));
    for (WheelCollider* w : car.wheels) {
        WheelHit hit;
        ASSERT_TRUE(w->GetGroundHit(hit)) << w->name();
        EXPECT_EQ(hit.collider->name(), "Floor");
    }
}

TEST_F(WheelTest, AWheelWithoutABodyIsIgnoredWithAWarning) {
    LogCapture log;
    GameObject* o = GameObject::Create("Loose");
    WheelCollider* w = o->AddComponent<WheelCollider>();
    w->motorTorque = 100.f;
    Steps(3);
    EXPECT_TRUE(log.Contains("Physics: wheel collider without a Rigidbody above it; ignored on 'Loose'")) << log.Dump();
    // Three steps but one warning: it must not repeat every step, and no other warning may appear.
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
    EXPECT_FALSE(w->isGrounded());
}

}  // namespace
}  // namespace dravik::testing
