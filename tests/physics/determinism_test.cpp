// The same scene and inputs give bit-identical poses: in two fresh worlds of
// one process and in two processes.
#include "engine/core/scene.h"
#include "engine/physics/walking_motor.h"
#include "engine/physics/wheel_collider.h"
#include "tests/physics/physics_fixture.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace dravik::testing {
namespace {

// Set to 1 on the child's command line; only its presence is checked. It makes the child print its
// hash and return instead of starting a further process.
constexpr const char* kChildFlag = "DRAVIK_POSE_HASH_CHILD";

// Folds the raw bytes in one at a time, xor then multiply, so a difference in the last bit of one
// float shows, and so does the order of the calls.
uint64_t Mix(uint64_t h, const glm::vec3& v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    for (size_t i = 0; i < sizeof v; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Falling bodies on a bumpy chunk, 20 walkers with scripted input and a
// driven, steered car; the hash of every pose after four seconds.
uint64_t RunScene() {
    // Columns are one or two blocks tall: (0, 0) gives 0 % 5 == 0, so 2; (1, 0) gives 7 % 5 = 2,
    // so 1.
    const Mesh ground = VoxelSurface::Columns(16, [](int x, int z) { return 1 + ((x * 7 + z * 3) % 5 == 0 ? 1 : 0); });
    for (int cx = 0; cx < 2; ++cx)
        for (int cz = 0; cz < 2; ++cz) {
            GameObject* chunk = GameObject::Create("Chunk");
            chunk->transform()->SetPosition({16.f * static_cast<float>(cx), 0, 16.f * static_cast<float>(cz)});
            chunk->AddComponent<MeshCollider>()->SetMesh(&ground);
        }
    std::vector<Transform*> watched;
    for (int i = 0; i < 12; ++i) {
        GameObject* o = GameObject::Create("Crate");
        // The crates differ by at most 0.6 m in x and share z, so they drop onto one another and
        // the pile's contacts enter the hash.
        o->transform()->SetPosition({4.f + 0.3f * static_cast<float>(i % 3), 3.f + 1.1f * static_cast<float>(i), 4.f});
        o->transform()->SetEulerAngles({7.f * static_cast<float>(i), 11.f * static_cast<float>(i), 0});
        if (i % 2) o->AddComponent<BoxCollider>()->size = glm::vec3(0.8f);
        else o->AddComponent<SphereCollider>()->radius = 0.4f;
        o->AddComponent<Rigidbody>()->mass = 1.f + static_cast<float>(i);
        watched.push_back(o->transform());
    }
    std::vector<WalkingMotor*> motors;
    for (int i = 0; i < 20; ++i) {
        GameObject* o = GameObject::Create("Walker");
        // Rows of five, 1.5 m apart: walker 7 starts at x = 2 + 2 * 1.5 = 5, z = 12 + 1.5 = 13.5.
        o->transform()->SetPosition({2.f + 1.5f * static_cast<float>(i % 5), 2.5f, 12.f + 1.5f * static_cast<float>(i / 5)});
        o->AddComponent<CharacterController>();
        motors.push_back(o->AddComponent<WalkingMotor>());
        watched.push_back(o->transform());
    }
    GameObject* car = GameObject::Create("Car");
    car->transform()->SetPosition({20, 3, 8});
    car->AddComponent<BoxCollider>()->size = {1.8f, 0.5f, 4.f};
    car->AddComponent<Rigidbody>()->mass = 1000.f;
    std::vector<WheelCollider*> wheels;
    // The order matters below: wheels 0 and 1 (+z) steer, 2 and 3 (-z) drive.
    for (const glm::vec3 at : {glm::vec3(-0.9f, -0.1f, 1.4f), glm::vec3(0.9f, -0.1f, 1.4f),
                               glm::vec3(-0.9f, -0.1f, -1.4f), glm::vec3(0.9f, -0.1f, -1.4f)}) {
        GameObject* w = GameObject::Create("Wheel");
        w->transform()->SetParent(car->transform(), false);
        w->transform()->SetLocalPosition(at);
        wheels.push_back(w->AddComponent<WheelCollider>());
        wheels.back()->radius = 0.35f;
    }
    watched.push_back(car->transform());
    for (int step = 0; step < 200; ++step) {
        for (size_t i = 0; i < motors.size(); ++i) {
            // Input depends only on the step and the walker's index, so each run repeats it
            // exactly while the walkers move out of phase.
            const float a = 0.05f * static_cast<float>(step) + static_cast<float>(i);
            motors[i]->inputMoveDirection = {std::sin(a), 0, std::cos(a * 0.7f)};
            motors[i]->inputJump = (step + static_cast<int>(i)) % 37 == 0;
        }
        // Drive for steps 0 to 119, coast, then brake from 150; steering starts at step 61 and
        // stays on.
        wheels[2]->motorTorque = wheels[3]->motorTorque = step < 120 ? 500.f : 0.f;
        wheels[0]->steerAngle = wheels[1]->steerAngle = step > 60 ? 12.f : 0.f;
        for (WheelCollider* w : wheels) w->brakeTorque = step >= 150 ? 2000.f : 0.f;
        Frame::Step(Time::fixedDeltaTime());
    }
    uint64_t h = 1469598103934665603ull;
    for (Transform* t : watched) {
        h = Mix(h, t->position());
        const glm::quat q = t->rotation();
        // w is left out: in a unit quaternion the other three fix it, up to sign and rounding.
        h = Mix(h, glm::vec3(q.x, q.y, q.z));
    }
    return h;
}

// readlink adds no terminating zero, so the string is built from the returned length; a failure
// gives an empty path.
std::string SelfPath() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

using DeterminismTest = PhysicsTest;

// SetUp has already made the first world fresh; Fresh() between the runs clears what the first
// left behind.
TEST_F(DeterminismTest, TwoFreshWorldsGiveTheSamePoses) {
    const uint64_t first = RunScene();
    Fresh();
    const uint64_t second = RunScene();
    EXPECT_EQ(first, second);
}

// The parent runs the scene, then starts its own binary filtered to this one test; the child runs
// the same scene and takes the early return.
TEST_F(DeterminismTest, TwoProcessesGiveTheSamePoses) {
    const uint64_t here = RunScene();
    if (std::getenv(kChildFlag)) {
        std::printf("pose hash: %llu\n", static_cast<unsigned long long>(here));
        return;
    }
    // The quotes keep a path with spaces whole, and 2>&1 brings the child's errors into the
    // failure message.
    const std::string command = std::string(kChildFlag) + "=1 '" + SelfPath() +
                                "' --gtest_filter=DeterminismTest.TwoProcessesGiveTheSamePoses 2>&1";
    FILE* child = ::popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, child)) output += buffer;
    // Zero means the child exited normally with status 0; the output was read to its end first.
    ASSERT_EQ(::pclose(child), 0) << output;
    const size_t at = output.find("pose hash: ");
    ASSERT_NE(at, std::string::npos) << output;
    // 11 is the length of "pose hash: "; parsing stops at the first character that is not a digit.
    EXPECT_EQ(std::strtoull(output.c_str() + at + 11, nullptr, 10), here) << output;
}

}  // namespace
}  // namespace dravik::testing
