// A player's character as every level spawns it, from its real template, on
// a small meshed world: it waits for its ground, stands and walks from the
// keyboard; its own body is hidden from its eyes yet takes shots, never
// hides a block from them; and once killed it leaves a jointed body that
// falls and comes to rest.
#include "apps/shared/all_types.h"
#include "building/debugger.h"
#include "characters/character_kinds.h"
#include "characters/combat/fps_ray_active.h"
#include "characters/combat/ragdoll_replace.h"
#include "characters/motor/character_motor.h"
#include "engine/core/application.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "registry/dravik.h"
#include "registry/game_flow.h"
#include "tests/building/building_fixture.h"
#include "world/engine.h"

#include <glm/geometric.hpp>

#include <string>
#include <vector>

namespace dravik::testing {
namespace {

// The local player is "0", as alone or on a host.
class LocalFlow : public Component, public GameFlow {
    DRAVIK_COMPONENT(LocalFlow, Component)
public:
    const std::string& LocalPlayerID() const override { return id; }
    const std::string& PlayedLevel() const override { return level; }
    NetworkView* ManagerView() const override { return nullptr; }
    std::string id = "0", level = "test";
};
DRAVIK_TYPE(LocalFlow)

constexpr float kStanding = 1.5f + 0.9f;  // the capsule's centre with its feet on the dirt top

class PlayerPresetTest : public BuildingTest {
protected:
    void SetUp() override {
        BuildingTest::SetUp();
        Application::SetContentPath(ContentDir());
        RegisterAllTypes();
        Dravik::gameManager.Set(GameObject::Create("flow")->AddComponent<LocalFlow>());
        MakeWorld();
    }
    void TearDown() override {
        Dravik::gameManager.Set(nullptr);
        BuildingTest::TearDown();
    }
    // The preset made where a spawn puts it, given to player `id`.
    static PlayerCharacter* Spawn(const glm::vec3& at, const std::string& id = "0",
                                  const std::string& preset = "player_farmer") {
        GameObject* go = Instantiate(Templates::Find(preset), at, glm::quat(1.f, 0.f, 0.f, 0.f));
        auto* character = go->GetComponent<PlayerCharacter>();
        character->ReceivePlayerInfo(id, "", "", "Ann", "");
        return character;
    }
    static Transform* Part(CharacterSystem* c, const char* path) { return c->transform()->Find(path); }
};

// Spawned a metre up as the spawner does, in the ground (a spawn point
// inside a hill), or high over chunks that have no collision yet: it waits,
// then stands on the dirt top alive.
TEST_F(PlayerPresetTest, ASpawnWaitsForItsGroundAndStandsAlive) {
    struct Case {
        const char* what;
        float y;
        bool meshed;  // the ground has its collision from the start
    };
    const Case cases[] = {{"a metre up on built ground", 2.5f, true},
                          {"its feet deep in the ground", 1.2f, true},
                          {"high up, ground not built", 30.f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (Chunk* chunk : {left, right}) chunk->gameObject()->SetActive(c.meshed);
        PlayerCharacter* player = Spawn({4.f, c.y, 4.f});
        Ref<PlayerCharacter> alive = player;
        if (!c.meshed) {
            Frames(60);
            EXPECT_NEAR(player->transform()->position().y, c.y, 0.05f) << "held where it was made";
            for (Chunk* chunk : {left, right}) chunk->gameObject()->SetActive(true);
        }
        Frames(120);
        ASSERT_TRUE(alive) << "the landing killed it";
        EXPECT_EQ(player->HP, 100);
        EXPECT_NEAR(player->transform()->position().y, kStanding, 0.1f);
        EXPECT_TRUE(player->Motor->grounded);
        Scene::Destroy(player->gameObject());
        Frames(1);
    }
}

// F switches the lamp on the model's head through the character, so the
// state is the one its peers are sent; the model ships it switched off.
TEST_F(PlayerPresetTest, FSwitchesTheLampOnTheModelsHead) {
    GameObject::Create("debugger")->AddComponent<Debugger>();
    PlayerCharacter* player = Spawn({4.f, kStanding, 2.f});
    Frames(5);
    Transform* lamp = Part(player, "Model/Hips/Spine/Head/Flashlight");
    ASSERT_NE(lamp, nullptr);
    ASSERT_EQ(player->Flashlight.get(), lamp->gameObject());
    EXPECT_TRUE(lamp->gameObject()->GetComponent<Light>()->enabled());
    for (const bool on : {true, false}) {
        Script("0 key f\n");
        Frames(1);
        EXPECT_EQ(player->ToggleFlashlight, on);
        EXPECT_EQ(lamp->gameObject()->activeInHierarchy(), on);
    }
}

TEST_F(PlayerPresetTest, TheKeysWalkSprintAndJumpAlongTheBodysFacing) {
    PlayerCharacter* player = Spawn({4.f, kStanding, 2.f});
    player->transform()->SetRotation(EulerToQuat({0.f, 90.f, 0.f}));  // forward is +x
    Frames(30);
    struct Case {
        const char* what;
        const char* key;
        bool shift;
        float speed;  // m/s along +x
    };
    const Case cases[] = {{"walking", "w", false, 3.f}, {"sprinting", "w", true, 5.f}, {"backing", "s", false, -3.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string key = c.key;
        const std::string shift = c.shift ? "0 key_down left shift\n" : "";
        Script("0 key_down " + key + "\n" + shift);
        Frames(30);  // up to speed
        const glm::vec3 from = player->transform()->position();
        Frames(30);
        const glm::vec3 moved = player->transform()->position() - from;
        EXPECT_NEAR(moved.x / 0.5f, c.speed, 0.3f);
        EXPECT_NEAR(moved.z, 0.f, 0.05f);
        Script("0 key_up " + key + "\n" + (c.shift ? "0 key_up left shift\n" : ""));
        Frames(30);
        player->transform()->SetPosition({4.f, kStanding, 2.f});
        Frames(5);
    }
    float highest = player->transform()->position().y;
    Script("0 key space\n");
    for (int i = 0; i < 40; ++i) {
        Frames(1);
        highest = std::max(highest, player->transform()->position().y);
    }
    EXPECT_GT(highest, kStanding + 0.7f) << "a tap of Space jumps";
    Frames(60);
    EXPECT_NEAR(player->transform()->position().y, kStanding, 0.1f) << "and lands";
}

// Our own body is hidden, not switched off: shots still land on it, a head
// shot at twice the damage; another player's copy shows its body and no camera.
TEST_F(PlayerPresetTest, OwnBodyIsHiddenButTakesShotsByZone) {
    PlayerCharacter* mine = Spawn({4.f, kStanding, 4.f}, "0");
    PlayerCharacter* theirs = Spawn({10.f, kStanding, 4.f}, "1");
    Frames(10);
    for (PlayerCharacter* c : {mine, theirs}) {
        SCOPED_TRACE(c == mine ? "ours" : "theirs");
        const GameObject* model = Part(c, "Model")->gameObject();
        EXPECT_TRUE(model->activeInHierarchy());
        const auto renderers = model->GetComponentsInChildren<Renderer>(true);
        ASSERT_FALSE(renderers.empty());
        for (const Renderer* r : renderers) EXPECT_EQ(r->enabled(), c != mine) << r->gameObject()->name;
        for (const Collider* z : model->GetComponentsInChildren<Collider>(true)) EXPECT_TRUE(z->isActiveAndEnabled());
        EXPECT_EQ(Part(c, "FPScamera")->gameObject()->activeSelf(), c == mine);
    }

    GameObject* gunner = GameObject::Create("Gunner");
    gunner->transform()->SetPosition({4.f, kStanding, -3.f});
    auto* gun = gunner->AddComponent<FPSRayActive>();
    Frames(1);
    struct Case {
        const char* part;
        int lost;
    };
    const Case cases[] = {{"Model/Hips/Spine/Head", 20}, {"Model/Hips/Spine/Body", 10}, {"Model/Hips/LeftLeg", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        mine->HP = 100;
        const glm::vec3 at = Part(mine, c.part)->position();
        const glm::vec3 from{at.x, at.y, -3.f};
        const std::vector<glm::vec3> ahead{{0.f, 0.f, 1.f}};
        ASSERT_TRUE(gun->ShootRay(from, ahead, 10, 20.f, 1, "1", ""));
        EXPECT_EQ(mine->HP, 100 - c.lost);
    }
}

// Looking down at its own feet, the player's eye ray passes its own hidden
// body to the block below; another player's body still stands in the way.
TEST_F(PlayerPresetTest, TheEyeRaySeesBlocksThroughTheOwnBodyOnly) {
    PlayerCharacter* player = Spawn({4.f, kStanding, 4.f});
    PlayerCharacter* other = Spawn({8.f, kStanding, 4.f}, "1");
    Frames(10);
    const glm::vec3 eye = Part(player, "FPScamera")->position();
    const glm::vec3 down = glm::normalize(glm::vec3(0.f, -1.f, 0.1f));
    EXPECT_FALSE(Engine::VoxelRaycast(eye, down, 6.f, false)) << "the own body is in the way of a plain ray";
    const auto seen = Engine::VoxelRaycast(eye, down, 6.f, false, player->transform());
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->index.y, 1) << "the dirt top under the feet";
    const glm::vec3 past = other->transform()->position() + glm::vec3(-2.f, 0.5f, 0.f);
    EXPECT_FALSE(Engine::VoxelRaycast(past, {1.f, -0.1f, 0.f}, 6.f, false, player->transform()))
        << "another player's body hides what is behind it";
}

// Killed, the player leaves the ragdoll posed as it stood; it falls in one
// piece, comes to rest on the floor and is frozen there.
TEST_F(PlayerPresetTest, AKilledPlayerLeavesAJointedBodyThatFallsAndRests) {
    PlayerCharacter* player = Spawn({4.f, kStanding, 4.f});
    Frames(10);
    const glm::vec3 headAt = Part(player, "Model/Hips/Spine/Head")->position();
    player->ApplyDamage(1000, {0.f, 0.f, 2.f}, "1", "");
    Frames(2);
    const auto bodies = Scene::FindObjectsOfType<RagdollReplace>();
    ASSERT_EQ(bodies.size(), 1u);
    Transform* body = bodies[0]->transform();
    Ref<RagdollReplace> resting = bodies[0];
    Transform* head = body->Find("Model/Hips/Spine/Head");
    Transform* trunk = body->Find("Model/Hips/Spine/Body");
    ASSERT_TRUE(head && trunk);
    EXPECT_LT(glm::distance(head->position(), headAt), 0.2f) << "posed as the living one stood";
    const float neck = glm::distance(head->position(), trunk->position());
    float widest = neck;
    for (int i = 0; i < 60 * 12 && resting; ++i) {
        Frames(1);
        widest = std::max(widest, glm::distance(head->position(), trunk->position()));
    }
    EXPECT_LT(widest, neck + 0.15f) << "the neck holds the head to the trunk";
    EXPECT_FALSE(resting) << "the body came to rest within 12 s";
    EXPECT_LT(trunk->position().y, 1.5f + 0.6f) << "lying on the dirt top";
    EXPECT_GT(trunk->position().y, 1.5f);
    for (const Rigidbody* rb : body->gameObject()->GetComponentsInChildren<Rigidbody>(true)) EXPECT_TRUE(rb->isKinematic);
}

}  // namespace
}  // namespace dravik::testing
