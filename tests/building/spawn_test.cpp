// A player spawned above chunks that have no collision yet waits in the air
// and falls onto them once their colliders are built.
#include "building/spawn_hold.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "tests/building/building_fixture.h"
#include "world/chunk_manager.h"
#include "world/engine.h"

namespace dravik::testing {
namespace {

using SpawnTest = BuildingTest;

TEST_F(SpawnTest, TheBodyWaitsForCollisionThenLandsOnTheSurface) {
    MakeWorld();
    // The chunks lose their collision, as if not meshed yet.
    for (Chunk* c : {left, right}) c->gameObject()->SetActive(false);
    player = GameObject::Create("player");
    player->SetActive(false);
    player->transform()->SetPosition({3.f, 6.f, 3.f});
    player->AddComponent<Rigidbody>()->freezeRotation = true;
    player->AddComponent<CapsuleCollider>()->height = 1.8f;
    auto* hold = player->AddComponent<SpawnHold>();
    player->SetActive(true);
    Frames(60);
    EXPECT_TRUE(hold->Holding());
    EXPECT_NEAR(player->transform()->position().y, 6.f, 1e-4f);

    for (Chunk* c : {left, right}) c->gameObject()->SetActive(true);
    Frames(120);
    EXPECT_FALSE(hold->Holding());
    EXPECT_NEAR(player->transform()->position().y, 1.5f + 0.9f, 0.1f);  // on the dirt top at y = 1.5
}

}  // namespace
}  // namespace dravik::testing
