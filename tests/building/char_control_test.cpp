// The building player: taps that place or flip a hatch, the long press and
// its swing, walking, jumping, the palette key with its advert, the block in
// the hand, and the grass rules it keeps as a block handler.
#include "building/char_control.h"
#include "building/mouse_look.h"
#include "engine/ads/advertising.h"
#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_system.h"
#include "engine/ui/gui.h"
#include "tests/building/building_fixture.h"
#include "world/engine.h"
#include "world/kubrel_client.h"
#include "world/kubrel_server.h"
#include "world/voxel.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>

namespace dravik::testing {
namespace {

class CharControlTest : public BuildingTest {
protected:
    void SetUp() override {
        BuildingTest::SetUp();
        MakeWorld();
        MakePlayer({2.f, 2.4f, 1.f});  // camera at (2, 3, 1), looking along +z
    }
    // Presses button `b` now and releases it `frames` frames later.
    void Press(int b, int frames) {
        Script("0 mouse_down " + std::to_string(b) + "\n" + std::to_string(frames) + " mouse_up " +
               std::to_string(b) + "\n");
        Frames(frames + 1);
        RebuildFlagged();
    }
    std::vector<GameObject*> HeldObjects() const {
        std::vector<GameObject*> out;
        for (Transform* t : control->Hand->children())
            if (!t->gameObject()->IsDestroyPending()) out.push_back(t->gameObject());
        return out;
    }
    void Swing() { hands->SendMessage("OnSwing"); }
};

TEST_F(CharControlTest, ATapPlacesTheHeldBlockInFrontOfAFarSideOnly) {
    control->ChangeBlockOnHand(5);
    struct Case {
        float wallZ;
        bool placed;
    };
    const Case cases[] = {{4.f, true}, {2.f, false}};  // centre 3.06 and 1.17 units from the player
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wallZ);
        Put({2.f, 3.f, c.wallZ}, 1);
        Press(0, 6);  // 0.1 s
        EXPECT_EQ(At({2.f, 3.f, c.wallZ - 1.f}), c.placed ? 5 : 0);
        Put({2.f, 3.f, c.wallZ}, 0);
        Put({2.f, 3.f, c.wallZ - 1.f}, 0);
    }
}

TEST_F(CharControlTest, AFarBlockWhoseFrontCellHoldsThePlayerGetsNothing) {
    control->ChangeBlockOnHand(5);
    player->transform()->SetPosition({2.f, 2.4f, 0.6f});  // the capsule reaches into the cells z = 1
    Put({2.f, 3.f, 2.f}, 1);                                // centre 1.52 away; its front cell is (2, 3, 1)
    Press(0, 6);
    EXPECT_EQ(At({2.f, 3.f, 1.f}), 0);
    player->transform()->SetPosition({2.f, 2.4f, 0.15f});  // clear of that cell now
    Frames(1);
    Press(0, 6);
    EXPECT_EQ(At({2.f, 3.f, 1.f}), 5);
}

TEST_F(CharControlTest, AnEmptyHandPlacesNothing) {
    Frames(1);
    control->lastIDBlock = kEmptyBlock;  // as with a block table that lists nothing
    Put({2.f, 3.f, 4.f}, 1);
    Press(0, 6);
    EXPECT_EQ(At({2.f, 3.f, 3.f}), 0);
    EXPECT_FALSE(left->FlaggedToUpdate);
}

TEST_F(CharControlTest, TapsFlipTheHatchBothWaysAndPlaceNothing) {
    control->ChangeBlockOnHand(5);
    Put({2.f, 3.f, 4.f}, 7);
    Press(1, 3);
    EXPECT_EQ(At({2.f, 3.f, 4.f}), 70);
    Press(0, 3);
    EXPECT_EQ(At({2.f, 3.f, 4.f}), 7);
    EXPECT_EQ(At({2.f, 3.f, 3.f}), 0);
}

TEST_F(CharControlTest, AHeldPressSwingsOnceAndBreaksOnlyIfStillHeldAtTheHit) {
    Put({2.f, 3.f, 4.f}, 1);
    Script("0 mouse_down 0\n");
    Frames(60);  // 1.0 s: not yet
    EXPECT_FALSE(control->lastVoxelInfo);
    Frames(12);
    EXPECT_TRUE(control->lastVoxelInfo);
    EXPECT_TRUE(control->pickaxe->enabled());
    Script("0 mouse_up 0\n");  // a long press: no tap on release
    Frames(1);
    Swing();
    RebuildFlagged();
    EXPECT_EQ(At({2.f, 3.f, 4.f}), 1);
    EXPECT_FALSE(control->lastVoxelInfo);
    EXPECT_FALSE(control->pickaxe->enabled());
    EXPECT_EQ(At({2.f, 3.f, 3.f}), 0);
}

TEST_F(CharControlTest, TheRingRoundThePointerFillsAsAPressNearsTheSwing) {
    RenderSystem::Install();
    GUI::Install();
    Put({2.f, 3.f, 4.f}, 1);
    // The dots drawn round the pointer, and how many of them are lit.
    auto ring = [] {
        int dots = 0, lit = 0;
        for (const auto& r : GUI::Records()) {
            if (r.kind != "Texture") continue;
            ++dots;
            lit += r.color.a > 0.5f;
        }
        return std::pair{dots, lit};
    };
    struct Step {
        const char* script;  // played, then `frames` frames
        int frames;
        float progress;
        int lit;
    };
    const Step steps[] = {
        {"0 mouse_down 0\n", 6, 0.f, 0},  // 0.1 s: could still be a tap
        {"", 24, 0.5f, 12},
        {"", 42, 1.f, CharControl::kRingDots},  // the swing has started
        {"0 mouse_up 0\n", 2, 1.f, CharControl::kRingDots},  // until its hit moment
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.frames);
        Script(step.script);
        Frames(step.frames);
        EXPECT_NEAR(control->BreakProgress(), step.progress, 0.02f);
        const auto [dots, lit] = ring();
        EXPECT_EQ(dots, step.lit ? CharControl::kRingDots : 0);
        EXPECT_NEAR(lit, step.lit, 1);
    }
    Swing();
    Frames(1);
    EXPECT_EQ(control->BreakProgress(), 0.f);
    EXPECT_EQ(ring().first, 0);
    Script("0 mouse_down 1\n");  // the other button never breaks
    Frames(40);
    EXPECT_EQ(control->BreakProgress(), 0.f);
}

TEST_F(CharControlTest, ALongPressBreaksTheBlockUnderThePointerOncePerSwing) {
    Put({2.f, 3.f, 4.f}, 1);
    Put({2.f, 3.f, 5.f}, 3);
    Script("0 mouse_down 0\n");
    Frames(72);
    ASSERT_TRUE(control->lastVoxelInfo);
    Swing();
    RebuildFlagged();
    EXPECT_EQ(At({2.f, 3.f, 4.f}), 0);
    EXPECT_EQ(At({2.f, 3.f, 5.f}), 3);
    Frames(1);  // still held: the next swing starts at once
    ASSERT_TRUE(control->lastVoxelInfo);
    Swing();
    RebuildFlagged();
    EXPECT_EQ(At({2.f, 3.f, 5.f}), 0);
}

TEST_F(CharControlTest, ASwingReleasedOffEveryBlockBreaksNothing) {
    Put({2.f, 3.f, 4.f}, 1);
    Script("0 mouse_down 0\n");
    Frames(72);
    ASSERT_TRUE(control->lastVoxelInfo);
    player->transform()->SetRotation(EulerToQuat({0.f, 180.f, 0.f}));  // away: the ray hits nothing
    Script("0 mouse_up 0\n");
    Frames(2);  // no OnMouseUp reached the controller, so the held time stays
    ASSERT_NE(control->secs, 0.f);
    player->transform()->SetRotation(glm::quat(1.f, 0.f, 0.f, 0.f));
    Swing();
    RebuildFlagged();
    EXPECT_EQ(At({2.f, 3.f, 4.f}), 1);
}

TEST_F(CharControlTest, NoSwingWithTheSecondaryButtonNorWithoutHands) {
    Put({2.f, 3.f, 4.f}, 1);
    Script("0 mouse_down 1\n");
    Frames(90);
    EXPECT_FALSE(control->lastVoxelInfo);
    Script("0 mouse_up 1\n");
    Frames(1);
    control->animator = nullptr;
    Script("0 mouse_down 0\n");
    Frames(90);
    EXPECT_FALSE(control->lastVoxelInfo);
}

TEST_F(CharControlTest, TurningTheViewRestartsThePress) {
    Put({2.f, 3.f, 4.f}, 1);
    Script("0 mouse_down 0\n");
    Frames(50);
    MouseLook::translateY = 0.5f;
    Frames(1);
    EXPECT_EQ(control->secs, 0.f);
    MouseLook::translateY = 0.f;
    Frames(50);
    EXPECT_FALSE(control->lastVoxelInfo);
}

TEST_F(CharControlTest, EveryThirdEscapeShowsOneInterstitial) {
    Advertising::showSeconds = 0.01f;
    control->Inventory = GameObject::Create("palette");
    control->Inventory->SetActive(false);
    for (int press = 1; press <= 3; ++press) {
        Script("0 key escape\n");
        Frames(3);
        EXPECT_EQ(control->isInvOpened, press % 2 == 1);
        EXPECT_EQ(Advertising::shownCount(), press == 3 ? 1 : 0) << press;
    }
}

TEST_F(CharControlTest, WalksAlongTheBodysForwardAndJumpsOncePerPress) {
    player->transform()->SetRotation(EulerToQuat({0.f, 90.f, 0.f}));  // forward is +x
    Script("0 key_down w\n");
    Frames(30);
    const glm::vec3 v = body->velocity();
    EXPECT_NEAR(v.x, 4.f, 1e-3f);
    EXPECT_NEAR(v.z, 0.f, 1e-3f);
    Script("0 key_up w\n");
    Frames(30);
    EXPECT_NEAR(glm::length(body->velocity()), 0.f, 1e-3f);

    body->useGravity = true;
    Script("0 key_down space\n");
    Frames(1);
    EXPECT_EQ(body->velocity().y, 10.f);
    Frames(15);  // still held: gravity has its way
    EXPECT_LT(body->velocity().y, 8.f);
}

TEST_F(CharControlTest, ThePaletteStopsWalkingButNotTaps) {
    control->ChangeBlockOnHand(5);
    Put({2.f, 3.f, 4.f}, 1);
    control->setActiveInventory(true);
    Script("0 key_down w\n");
    Frames(30);
    EXPECT_NEAR(glm::length(body->velocity()), 0.f, 1e-3f);
    Press(0, 3);
    EXPECT_EQ(At({2.f, 3.f, 3.f}), 5);
}

TEST_F(CharControlTest, TheHandHoldsOneEightfoldBlockMeshAtATime) {
    control->texture = Texture2D::White();
    control->ChangeBlockOnHand(1);
    control->ChangeBlockOnHand(5);
    Scene::ProcessDestroys();
    const auto held = HeldObjects();
    ASSERT_EQ(held.size(), 1u);
    GameObject* block = held[0];
    EXPECT_EQ(block->name, "Block");
    EXPECT_EQ(block->transform()->localScale(), glm::vec3(8.f));
    const Mesh& mesh = *block->GetComponent<MeshFilter>()->mesh;
    EXPECT_EQ(mesh.name, "ScriptedMesh");
    EXPECT_EQ(mesh.vertices.size(), 24u);
    ASSERT_EQ(mesh.submeshes.size(), 1u);
    EXPECT_EQ(mesh.submeshes[0].size(), 36u);
    EXPECT_EQ(mesh.normals.size(), 24u);
    for (const auto& p : mesh.vertices) EXPECT_LE(glm::length(p), 0.867f);  // a unit cube round the hand
    // Block 5's single tile, as the chunk builder lays it out on the atlas.
    const glm::vec2 tile = Engine::GetTextureOffset(5, Facing::up) * Engine::TextureUnit;
    for (const auto& uv : mesh.uv) {
        EXPECT_GE(uv.x, tile.x - 1e-6f);
        EXPECT_LE(uv.x, tile.x + Engine::TextureUnit + 1e-6f);
        EXPECT_GE(uv.y, tile.y - 1e-6f);
        EXPECT_LE(uv.y, tile.y + Engine::TextureUnit + 1e-6f);
    }
    const auto* renderer = block->GetComponent<MeshRenderer>();
    ASSERT_NE(renderer->material(), nullptr);
    EXPECT_EQ(renderer->material()->shader->name, "Mobile/Diffuse");
    EXPECT_EQ(renderer->material()->mainTexture, control->texture);
    EXPECT_EQ(control->lastIDBlock, 5);
}

TEST_F(CharControlTest, ACustomBlockShowsItsOwnMeshAndAnUnknownIdKeepsTheHand) {
    auto own = std::make_shared<Mesh>();
    own->vertices = {{0, 0, 0}, {0.2f, 0, 0}, {0, 0.2f, 0}};
    own->SetSubMeshCount(1);
    own->submeshes[0] = {0, 1, 2};
    GameObject* plant = Templates::Create("block_20");
    auto* type = plant->AddComponent<Voxel>();
    type->VCustomMesh = true;
    type->VMesh.mesh = own;
    Engine::Blocks.entries.resize(21);
    Engine::Blocks.entries[20] = plant;

    control->ChangeBlockOnHand(20);
    ASSERT_EQ(control->lastObjectOnHand->GetComponent<MeshFilter>()->mesh, own);
    EXPECT_EQ(control->lastObjectOnHand->transform()->localScale(), glm::vec3(8.f));

    GameObject* before = control->lastObjectOnHand.get();
    LogCapture log;
    control->ChangeBlockOnHand(99);  // no type behind it
    EXPECT_EQ(control->lastIDBlock, 20);
    EXPECT_EQ(control->lastObjectOnHand.get(), before);
    EXPECT_FALSE(before->IsDestroyPending());
    EXPECT_GE(log.Count(LogLevel::Error) + log.Count(LogLevel::Warning), 1) << log.Dump();
}

class BlockHandlerTest : public CharControlTest {
protected:
    void SetUp() override {
        CharControlTest::SetUp();
        for (const char* name : {"blocks/block_1", "blocks/block_2"}) Templates::Find(name)->AddComponent<CharControl>();
    }
    static VoxelInfo Cell(const glm::vec3& world) { return *Engine::PositionToVoxelInfo(world); }
};

TEST_F(BlockHandlerTest, GrassUnderABlockTurnsToDirtAndPlantsFallWithTheirGround) {
    Put({3.f, 2.f, 3.f}, 2);
    Voxel::PlaceBlock(Cell({3.f, 3.f, 3.f}), 1);  // dirt on grass
    EXPECT_EQ(At({3.f, 2.f, 3.f}), 1);

    Put({4.f, 3.f, 3.f}, 5);
    Voxel::PlaceBlock(Cell({4.f, 2.f, 3.f}), 2);  // grass under a block
    EXPECT_EQ(At({4.f, 2.f, 3.f}), 1);

    Put({5.f, 2.f, 3.f}, 2);
    Put({5.f, 3.f, 3.f}, 8);
    Voxel::DestroyBlock(Cell({5.f, 2.f, 3.f}));
    EXPECT_EQ(At({5.f, 3.f, 3.f}), 0);

    // The handlers ran on template copies: the player keeps the controller.
    EXPECT_EQ(CharControl::charControlScript.get(), control);
}

// A host holds the chunks it serves as data only, without neighbour links,
// while its clients link theirs: read through the links, a rule gave the host
// one answer and the clients another. The host answers from its own world.
TEST_F(BlockHandlerTest, InASharedWorldTheHostAnswersTheRulesAcrossChunkBorders) {
    const glm::quat identity(1.f, 0.f, 0.f, 0.f);
    Chunk* above = Instantiate(chunkTemplate, glm::vec3(0.f, 1.f, 0.f), identity)->GetComponent<Chunk>();
    above->VoxelsDone = true;
    above->SetVoxelSimple(3, 0, 3, 5);
    left->SetVoxelSimple(3, 6, 3, 2);
    ASSERT_EQ(left->GetVoxel(Index(3, 8, 3)), kNotLoaded) << "the chunks are not linked";

    Network::settings().bindAddress = "127.0.0.1";
    ASSERT_EQ(Network::InitializeServer(4, 0, false), NetworkConnectionError::NoError);
    Engine::EnableMultiplayer = true;
    GameObject* network = GameObject::Create("network");
    network->AddComponent<NetworkView>()->SetViewID(NetworkViewID(kSceneViewBase + 1));
    network->AddComponent<KubrelServer>();
    network->AddComponent<KubrelClient>();
    ASSERT_TRUE(Engine::IsShared());

    // Grass on the top layer, under the block in the chunk above: both rules
    // see that block, so the grass and the grass under it are dirt.
    Voxel::PlaceBlock(VoxelInfo(Index(3, 7, 3), left), 2);
    EXPECT_EQ(left->GetVoxelSimple(3, 7, 3), 1);
    EXPECT_EQ(left->GetVoxelSimple(3, 6, 3), 1);
    Engine::EnableMultiplayer = false;
    Network::Reset();
}

TEST_F(BlockHandlerTest, EnteringABlockLogsChunkAndCell) {
    LogCapture log;
    control->OnBlockEnter(player, Cell({9.f, 1.f, 2.f}));
    EXPECT_TRUE(log.Contains("OnBlockEnter at 1,0,0 / 1,1,2")) << log.Dump();
}

TEST_F(CharControlTest, LookingMovesTheMarkerOntoTheBlock) {
    GameObject* marker = GameObject::Create("selected block graphics");
    auto* renderer = marker->AddComponent<MeshRenderer>();
    renderer->SetEnabled(false);
    Put({2.f, 3.f, 4.f}, 1);
    Frames(1);
    EXPECT_TRUE(renderer->enabled());
    EXPECT_EQ(marker->transform()->position(), glm::vec3(2.f, 3.f, 4.f));
}

}  // namespace
}  // namespace dravik::testing
