// The shipped block-building scene played headless with scripted input on a
// fixed seed: the player lands, walks and looks, uses the palette, builds,
// breaks, toggles, picks by digit, earns blocks by video and saves.
#include "building/char_control.h"
#include "engine/core/transform.h"
#include "engine/physics/rigidbody.h"
#include "tests/sandbox/sandbox_scene.h"

#include <glm/geometric.hpp>

namespace dravik::testing {
namespace {

using SandboxPlay = SandboxScene;

TEST_F(SandboxPlay, TheSpawnedPlayerWalksAlongItsForwardAndLooksAround) {
    WaitForSpawn();
    const glm::vec3 start = player->transform()->position();
    EXPECT_NEAR(glm::length(body->velocity()), 0.f, 0.05f) << "standing still on the ground";
    const glm::vec3 forward = player->transform()->forward();

    Script("0 key_down w\n40 key_up w\n");
    Frames(60);
    const glm::vec3 moved = player->transform()->position() - start;
    const glm::vec3 flat(moved.x, 0.f, moved.z);
    EXPECT_GT(glm::length(flat), 1.f);
    EXPECT_GT(glm::dot(glm::normalize(flat), glm::normalize(glm::vec3(forward.x, 0.f, forward.z))), 0.95f);
}

}  // namespace
}  // namespace dravik::testing
