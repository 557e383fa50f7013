// A player spawned above chunks that have no collision yet waits in the air
// and falls onto them once their colliders are built.
#include "building/spawn_hold.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "tests/building/building_fixture.h"
#include "world/chunk_manager.h"
#include "world/engine.h"

namespace dravik::testing {
namespace {

class SpawnTest : public BuildingTest {
protected:
    // A body with a capsule and the hold at (3, y, 3), as a spawn makes it.
    const SpawnHold* MakeHeldPlayer(float y) {
        player = GameObject::Create("player");
        player->SetActive(false);
        player->transform()->SetPosition({3.f, y, 3.f});
        player->AddComponent<Rigidbody>()->freezeRotation = true;
        player->AddComponent<CapsuleCollider>()->height = 1.8f;
        const SpawnHold* hold = player->AddComponent<SpawnHold>();
        player->SetActive(true);
        return hold;
    }
};

TEST_F(SpawnTest, TheBodyWaitsForCollisionThenLandsOnTheSurface) {
    MakeWorld();
    // The chunks lose their collision, as if not meshed yet.
    for (Chunk* c : {left, right}) c->gameObject()->SetActive(false);
    const SpawnHold* hold = MakeHeldPlayer(6.f);
    Frames(60);
    EXPECT_TRUE(hold->Holding());
    EXPECT_NEAR(player->transform()->position().y, 6.f, 1e-4f);

    for (Chunk* c : {left, right}) c->gameObject()->SetActive(true);
    Frames(120);
    EXPECT_FALSE(hold->Holding());
    EXPECT_NEAR(player->transform()->position().y, 1.5f + 0.9f, 0.1f);  // on the dirt top at y = 1.5
}

// Ground seen through a chunk that has no collision yet may be a cave far
// below the real surface: the hold waits for every chunk on the way down.
TEST_F(SpawnTest, GroundCountsOnlyThroughMeshedChunksAndTheBodyIsSetDownOnIt) {
    MakeWorld();
    Engine::HeightRange = 1;  // chunks above y = 1 never come
    GameObject* above = Instantiate(chunkTemplate, glm::vec3(0.f, 1.f, 0.f), glm::quat(1.f, 0.f, 0.f, 0.f));
    Chunk* waiting = above->GetComponent<Chunk>();
    ASSERT_TRUE(waiting->Fresh);
    const SpawnHold* hold = MakeHeldPlayer(30.f);
    Frames(30);
    EXPECT_TRUE(hold->Holding()) << "the chunk between the feet and the ground is not meshed";

    waiting->Fresh = false;  // through the queue: an all-air chunk needs no mesh
    Frames(2);
    EXPECT_FALSE(hold->Holding());
    EXPECT_LT(player->transform()->position().y, 3.f) << "set down just above the ground, not dropped from high up";
    Frames(60);
    EXPECT_NEAR(player->transform()->position().y, 1.5f + 0.9f, 0.1f);
}

// A saved character comes back where it stood: its feet on the ground or a
// hair into it, and the ground is found all the same.
TEST_F(SpawnTest, ABodyRestingOnTheGroundIsLetGoWhereItStands) {
    MakeWorld();
    constexpr float kStanding = 1.5f + 0.9f;  // the capsule's centre with its feet on the dirt top
    for (const float y : {kStanding, kStanding - 0.02f, kStanding + 0.3f}) {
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

}  // namespace
}  // namespace dravik::testing
