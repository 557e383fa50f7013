/*
 * Gives building tests a tiny voxel world of two chunks and a player driven by scripted input.
 * Much of the state is static, so SetUp writes known values before each test and TearDown clears
 * what could leak into the next. A test calls MakeWorld for ground, then MakePlayer, feeds input
 * through Script and moves time on with Frames. Put and At change and read blocks by world
 * position, and Put rebuilds the touched meshes at once.
 */
#include "tests/building/building_fixture.h"

#include "building/building_types.h"
#include "building/mouse_lock.h"
#include "building/mouse_look.h"
#include "building/play_state.h"
#include "building/event_hands.h"
#include "engine/ads/advertising.h"
#include "engine/anim/anim_types.h"
#include "engine/anim/animator.h"
#include "engine/core/frame.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/physics/collider.h"
#include "engine/physics/layers.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "engine/render/render_types.h"
#include "engine/storage/player_prefs.h"
#include "meshing/chunk_mesh_creator.h"
#include "meshing/mesh_block_table.h"
#include "meshing/meshing_types.h"
#include "world/chunk_data_files.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/world_types.h"

#include <glm/gtc/quaternion.hpp>

namespace dravik::testing {

void BuildingTest::SetUp() {
    EngineTest::SetUp();
    PlayerPrefs::Close();
    RegisterWorldTypes();
    RegisterMeshingTypes();
    RegisterPhysicsTypes();
    RegisterRenderTypes();
    RegisterAnimTypes();
    RegisterBuildingTypes();
    Physics::ResetWorld();
    Layers::ResetCollisionMatrix();
    Advertising::Reset();
    Input::Install();
    ScriptedInput::Install();
    ScriptedInput::Clear();
    Input::Reset();
    std::string error;
    // A map that does not load ends SetUp here, so the test body does not run; TearDown still
    // does.
    ASSERT_TRUE(Input::LoadMap(ContentDir() + "/input.json", error)) << error;
    Cursor::lockState = CursorLockMode::Locked;  // the view ray goes through the screen centre
    MouseLock::MouseLocked = false;
    // These are static, so motion left by an earlier test would turn the camera on the first
    // frame.
    MouseLook::lastX = MouseLook::lastY = MouseLook::translateX = MouseLook::translateY = 0.f;
    CharControl::charControlScript = nullptr;
    PlayState::Disconnect();
    Time::timeScale = 1.f;

    // The map is static too and could still hold pointers to an earlier test's destroyed chunks.
    ChunkManager::Chunks.clear();
    ChunkDataFiles::ResetCaches();
    Engine::ChunkSideLength = 8;
    // Must stay the square of ChunkSideLength, here 8 * 8; change both together.
    Engine::SquaredSideLength = 64;
    Engine::ChunkScale = glm::vec3(1.f);
    Engine::TextureUnit = 0.0625f;
    Engine::TexturePadding = 0.f;
    Engine::ShowBorderFaces = false;
    Engine::GenerateColliders = true;
    Engine::SendCameraLookEvents = true;
    Engine::SendCursorEvents = false;
    Engine::EnableMultiplayer = false;
    Engine::SaveVoxelData = true;
    Engine::KubrelNetwork = nullptr;
    Engine::EngineInstance = nullptr;
    Engine::ChunkManagerInstance = nullptr;
    Engine::WorldName = "0";
    // Has to follow the WorldName line, as the path is worked out from the name.
    Engine::UpdateWorldPath();
    Engine::Blocks = BlockTable::FromBlockTemplates(kStarterBlockIds);
    // The block table has just been replaced, so mesh data cached from the old one must be
    // dropped.
    MeshBlockTable::Invalidate();
}

void BuildingTest::TearDown() {
    ScriptedInput::Clear();
    Input::Reset();
    Cursor::lockState = CursorLockMode::None;
    Cursor::visible = true;
    EngineTest::TearDown();
    // Cleared after the base teardown, so that nothing set while it runs stays behind in the
    // static state.
    CharControl::charControlScript = nullptr;
    PlayState::Disconnect();
    Time::timeScale = 1.f;
    ChunkManager::Chunks.clear();
    ChunkDataFiles::ResetCaches();
    Engine::Blocks = {};
    MeshBlockTable::Invalidate();
    Layers::ResetCollisionMatrix();
    Advertising::Reset();
    PlayerPrefs::Close();
}

// Builds the templates by hand in place of scene files. The collider template comes first because
// the chunk template points to it.
void BuildingTest::MakeWorld() {
    GameObject* collider = Templates::Create("test_chunk_collider");
    collider->AddComponent<MeshCollider>();
    collider->AddComponent<ChunkExtension>();
    chunkTemplate = Templates::Create("test_chunk");
    chunkTemplate->AddComponent<Chunk>()->ChunkCollider = collider;
    chunkTemplate->AddComponent<ChunkDataFiles>();
    chunkTemplate->AddComponent<MeshFilter>();
    chunkTemplate->AddComponent<MeshRenderer>()->materials.assign(2, nullptr);
    chunkTemplate->AddComponent<MeshCollider>();
    chunkTemplate->AddComponent<ChunkMeshCreator>()->Cube = Primitives::Cube();
    const glm::quat identity(1.f, 0.f, 0.f, 0.f);
    left = Instantiate(chunkTemplate, glm::vec3(0.f), identity)->GetComponent<Chunk>();
    // The position given is a chunk index, not a distance: this chunk begins where the first one
    // ends, 8 blocks along x.
    right = Instantiate(chunkTemplate, glm::vec3(1.f, 0.f, 0.f), identity)->GetComponent<Chunk>();
    // Neighbours can be linked only once both chunks are in the map, so this cannot move up
    // between the two Instantiate calls.
    for (auto& [index, chunk] : ChunkManager::Chunks) chunk->GetNeighbors();
    // Fills the two lowest layers with block 1, 128 voxels in each chunk, and leaves the rest as
    // it is. The meshes are built once afterwards and not for each voxel.
    for (Chunk* c : {left, right})
        for (int x = 0; x < 8; ++x)
            for (int z = 0; z < 8; ++z)
                for (int y = 0; y < 2; ++y) c->SetVoxelSimple(x, y, z, 1);
    // The voxels were written by hand, so the chunks are marked as filled here before they are
    // flagged for meshing.
    left->VoxelsDone = right->VoxelsDone = true;
    left->FlagToUpdate();
    right->FlagToUpdate();
    RebuildFlagged();
}

void BuildingTest::RebuildFlagged() {
    for (auto& [index, chunk] : ChunkManager::Chunks) {
        if (!chunk->FlaggedToUpdate) continue;
        // Lowered before the rebuild, so a flag raised while it runs is kept for the next call and
        // not lost.
        chunk->FlaggedToUpdate = false;
        chunk->gameObject()->GetComponent<ChunkMeshCreator>()->RebuildMesh();
    }
    // Carries out destroys still queued now and not at the next frame, so a query made right after
    // this does not meet objects on their way out.
    Scene::ProcessDestroys();
}

// Builds the player, its camera, hands and pickaxe while it is inactive. With falls false the body
// has no gravity and is not pulled down from the given position, so aiming tests need no ground
// under it.
void BuildingTest::MakePlayer(const glm::vec3& position, bool falls) {
    player = GameObject::Create("player");
    player->SetActive(false);  // settings first, as a scene file gives them
    player->transform()->SetPosition(position);
    body = player->AddComponent<Rigidbody>();
    // Keeps contacts from tipping the capsule over, which would tilt the camera below it in the
    // hierarchy.
    body->freezeRotation = true;
    body->useGravity = falls;
    auto* capsule = player->AddComponent<CapsuleCollider>();
    capsule->radius = 0.3f;
    capsule->height = 1.8f;
    control = player->AddComponent<CharControl>();
    control->speed = 4.f;
    control->rotationSpeed = 4.f;
    sender = player->AddComponent<CameraEventsSender>();
    sender->Range = 6.f;

    GameObject* eye = GameObject::Create("camera");
    eye->transform()->SetParent(player->transform(), false);
    // The view starts 0.6 above the player's own position: a player placed at y 3 looks from y
    // 3.6.
    eye->transform()->SetLocalPosition({0.f, 0.6f, 0.f});
    camera = AddMainCamera(eye);
    GameObject* hand = GameObject::Create("hand");
    hand->transform()->SetParent(eye->transform(), false);
    control->Hand = hand->transform();
    hands = GameObject::Create("hands");
    hands->transform()->SetParent(eye->transform(), false);
    hands->AddComponent<EventHands>();
    control->animator = hands->AddComponent<Animator>();
    GameObject* pick = GameObject::Create("pickaxe");
    pick->transform()->SetParent(hands->transform(), false);
    control->pickaxe = pick->AddComponent<MeshRenderer>();
    // Must come after every field of control is set, as its Start reads them once the object is
    // active.
    player->SetActive(true);
    Frames(1);  // Start binds the body and takes over the controller
}

// A place outside the loaded chunks gives kNotLoaded, so a test can tell it from an empty block.
BlockId BuildingTest::At(const glm::vec3& world) {
    const auto info = Engine::PositionToVoxelInfo(world);
    return info ? info->GetVoxel() : kNotLoaded;
}

void BuildingTest::Put(const glm::vec3& world, BlockId id) {
    const auto info = Engine::PositionToVoxelInfo(world);
    // Leaves only this helper on failure; the test is marked as failed but its next lines still
    // run.
    ASSERT_TRUE(info) << "no chunk at that place";
    info->SetVoxel(id, true);
    // Rebuilds now so that mesh and collider already match the new block when the caller casts a
    // ray or steps a frame.
    RebuildFlagged();
}

void BuildingTest::Script(const std::string& text) {
    std::string error;
    ASSERT_TRUE(ScriptedInput::Parse(text, "test", error)) << error;
}

void BuildingTest::Frames(int n) {
    // The step is fixed and does not depend on targetFrameRate, so Frames(60) is one second.
    for (int i = 0; i < n; ++i) Frame::Step(1.0 / 60.0);
}

}  // namespace dravik::testing
