// A player spawned above chunks that have no collision yet waits in the air
// and falls onto them once their colliders are built, whether a rigid body
// or a walking capsule's motor moves it.
#include "building/spawn_hold.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/walking_motor.h"
#include "tests/building/building_fixture.h"
#include "world/chunk_manager.h"
#include "world/engine.h"

#include <algorithm>
#include <ostream>
#include <string>

namespace dravik::testing {
namespace {

enum class MovedBy { Body, Motor };
void PrintTo(MovedBy m, std::ostream* out) { *out << (m == MovedBy::Body ? "a body" : "a motor"); }

class SpawnTest : public BuildingTest, public ::testing::WithParamInterface<MovedBy> {
protected:
    // The player and the hold at (3, y, 3), as a spawn makes it: a body
    // with a capsule, or a walking capsule and its motor, centred on its
    // transform either way.
    const SpawnHold* MakeHeldPlayer(float y) {
        player = GameObject::Create("player");
        player->SetActive(false);
        player->transform()->SetPosition({3.f, y, 3.f});
        if (GetParam() == MovedBy::Body) {
            player->AddComponent<Rigidbody>()->freezeRotation = true;
            player->AddComponent<CapsuleCollider>()->height = 1.8f;
        } else {
            auto* capsule = player->AddComponent<CharacterController>();
            capsule->height = 1.8f;
            capsule->center = glm::vec3(0.f);
            motor = player->AddComponent<WalkingMotor>();
        }
        const SpawnHold* hold = player->AddComponent<SpawnHold>();
        player->SetActive(true);
        return hold;
    }
    // Frames of 1/60 s, keeping the fastest fall of the player (m/s, < 0).
    void FramesWatchingTheFall(int n) {
        for (int i = 0; i < n; ++i) {
            Frames(1);
            const float v = GetParam() == MovedBy::Body ? player->GetComponent<Rigidbody>()->velocity().y
                                                        : motor->movement.velocity.y;
            fastestFall = std::min(fastestFall, v);
        }
    }

    WalkingMotor* motor = nullptr;
    float fastestFall = 0.f;
};

TEST_P(SpawnTest, TheBodyWaitsForCollisionThenLandsOnTheSurface) {
    MakeWorld();
    // The chunks lose their collision, as if not meshed yet.
    for (Chunk* c : {left, right}) c->gameObject()->SetActive(false);
    const SpawnHold* hold = MakeHeldPlayer(6.f);
    Frames(60);
    EXPECT_TRUE(hold->Holding());
    EXPECT_NEAR(player->transform()->position().y, 6.f, 1e-4f);

    // The character switches on what drives it once it knows it is ours,
    // not knowing the player is held.
    if (motor) motor->SetEnabled(true);
    else player->GetComponent<Rigidbody>()->isKinematic = false;
    Frames(30);
    EXPECT_TRUE(hold->Holding());
    EXPECT_NEAR(player->transform()->position().y, 6.f, 0.01f);

    for (Chunk* c : {left, right}) c->gameObject()->SetActive(true);
    Frames(120);
    EXPECT_FALSE(hold->Holding());
    EXPECT_NEAR(player->transform()->position().y, 1.5f + 0.9f, 0.1f);  // on the dirt top at y = 1.5
    if (motor) {
        EXPECT_TRUE(motor->enabled());
        EXPECT_TRUE(motor->grounded);
    }
}

// Ground seen through a chunk that has no collision yet may be a cave far
// below the real surface: the hold waits for every chunk on the way down.
TEST_P(SpawnTest, GroundCountsOnlyThroughMeshedChunksAndTheBodyIsSetDownOnIt) {
    MakeWorld();
    Engine::HeightRange = 1;  // chunks above y = 1 never come
    GameObject* above = Instantiate(chunkTemplate, glm::vec3(0.f, 1.f, 0.f), glm::quat(1.f, 0.f, 0.f, 0.f));
    Chunk* waiting = above->GetComponent<Chunk>();
    ASSERT_TRUE(waiting->Fresh);
    const SpawnHold* hold = MakeHeldPlayer(30.f);
    Frames(30);
    EXPECT_TRUE(hold->Holding()) << "the chunk between the feet and the ground is not meshed";

    waiting->Fresh = false;  // through the queue: an all-air chunk needs no mesh
    FramesWatchingTheFall(2);
    EXPECT_FALSE(hold->Holding());
    EXPECT_LT(player->transform()->position().y, 3.f) << "set down just above the ground, not dropped from high up";
    FramesWatchingTheFall(60);
    EXPECT_NEAR(player->transform()->position().y, 1.5f + 0.9f, 0.1f);
    // Dropped from where it waited, it would land at over 20 m/s, which kills.
    EXPECT_GT(fastestFall, -2.f);
}

// A saved character comes back where it stood: its feet on the ground or a
// hair into it, and the ground is found all the same. One made with its
// feet deep in the ground (a spawn point inside a hill) stands on it too.
TEST_P(SpawnTest, ABodyOnOrInTheGroundIsLetGoStandingOnIt) {
    MakeWorld();
    constexpr float kStanding = 1.5f + 0.9f;  // the capsule's centre with its feet on the dirt top
    for (const float y : {kStanding, kStanding - 0.02f, kStanding + 0.3f, kStanding - 1.4f}) {
        SCOPED_TRACE(y);
        const SpawnHold* hold = MakeHeldPlayer(y);
        Frames(3);
        EXPECT_FALSE(hold->Holding());
        Frames(60);
        EXPECT_NEAR(player->transform()->position().y, kStanding, 0.1f);
        Scene::Destroy(player);
        Frames(1);
    }
}

INSTANTIATE_TEST_SUITE_P(MovedBy, SpawnTest, ::testing::Values(MovedBy::Body, MovedBy::Motor),
                         [](const ::testing::TestParamInfo<MovedBy>& p) { return std::string(p.param == MovedBy::Body ? "Body" : "Motor"); });

}  // namespace
}  // namespace dravik::testing
