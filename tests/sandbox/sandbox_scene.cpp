/*
 * Loads the sandbox scene for a test and drives it the way a player would. SetUp resets the shared
 * services, fixes the world seed, loads the level and looks up the player's components. Input goes
 * in as script text and takes effect as frames are stepped, so the click and key helpers queue a
 * script and then run a few frames. Clicks and cell counts work from the canvas records, so they
 * see what was drawn rather than what exists in the scene.
 */
#include "tests/sandbox/sandbox_scene.h"

#include "apps/shared/all_types.h"
#include "apps/shared/game_layers.h"
#include "building/cell_info.h"
#include "building/char_control.h"
#include "building/spawn_hold.h"
#include "engine/ads/advertising.h"
#include "engine/core/file.h"
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/level.h"
#include "engine/core/scene.h"
#include "engine/input/scripted_input.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/screen.h"
#include "engine/storage/player_prefs.h"
#include "engine/ui/canvas.h"
#include "world/engine.h"

namespace dravik::testing {

void SandboxScene::SetUp() {
    EngineTest::SetUp();
    PlayerPrefs::Close();
    Application::isHeadless = true;
    RegisterAllTypes();
    std::string error;
    ASSERT_TRUE(InstallGameLayers(false, error)) << error;
    ScriptedInput::Clear();
    Physics::ResetWorld();
    Advertising::Reset();
    Screen::SetResolution(1280, 720);
    // The world the scene opens first is world "0"; its seed file fixes the land.
    ASSERT_TRUE(File::CreateDirectories(temp / "Worlds/0"));
    // The seed has to be on disk before the level loads, or the land would not be the one the
    // tests expect.
    ASSERT_TRUE(File::WriteAtomic(temp / "Worlds/0/seed", std::to_string(kSeed)));
    ASSERT_TRUE(Level::LoadNow("sandbox"));
    player = GameObject::Find("Player");
    ASSERT_NE(player, nullptr);
    body = player->GetComponent<Rigidbody>();
    control = player->GetComponent<CharControl>();
    ASSERT_NE(body, nullptr);
    ASSERT_NE(control, nullptr);
}

void SandboxScene::TearDown() {
    // The scene goes first, so its objects are torn down before the services they use are reset.
    Scene::Clear();
    ScriptedInput::Clear();
    Advertising::Reset();
    PlayerPrefs::Close();
    EngineTest::TearDown();
}

// A failed assertion here returns from this helper only; the calling test carries on.
void SandboxScene::WaitForSpawn(int maxFrames) {
    const SpawnHold* hold = player->GetComponent<SpawnHold>();
    ASSERT_NE(hold, nullptr);
    int frames = 0;
    while (hold->Holding() && frames < maxFrames) Frames(1), ++frames;
    ASSERT_FALSE(hold->Holding()) << "no ground under the player after " << maxFrames << " frames";
    Frames(90);  // settle on the ground
}

void SandboxScene::Frames(int n) {
    // A fixed step keeps runs repeatable: 60 frames are one second of game time.
    for (int i = 0; i < n; ++i) Frame::Step(1.0 / 60.0);
}

void SandboxScene::Script(const std::string& text) {
    std::string error;
    ASSERT_TRUE(ScriptedInput::Parse(text, "test", error)) << error;
}

uint16_t SandboxScene::At(const glm::vec3& world) const {
    const auto info = Engine::PositionToVoxelInfo(world);
    return info ? info->GetVoxel() : kNotLoaded;
}

void SandboxScene::ClickCell(uint16_t id) {
    ClickWhere([id](const GameObject* go) {
        const auto* info = go->GetComponent<CellInfo>();
        return info && info->IDblock == id;
    }, "the cell of block " + std::to_string(id));
}

void SandboxScene::ClickObject(const std::string& name) {
    ClickWhere([&name](const GameObject* go) { return go->name == name; }, name);
}

// Clicks the first match in the records and fails the test if there is none.
void SandboxScene::ClickWhere(const std::function<bool(const GameObject*)>& match, const std::string& what) {
    for (const auto& r : CanvasRenderer::Records()) {
        if (!match(r.graphic->gameObject())) continue;
        const glm::vec2 c = r.rect.center();
        // Script coordinates count y from the opposite edge to the canvas: at height 720, a centre
        // at 100 becomes 620.
        Script("0 click " + std::to_string(c.x) + " " + std::to_string(Screen::height() - c.y) + "\n");
        Frames(3);
        return;
    }
    FAIL() << "not drawn: " << what;
}

int SandboxScene::DrawnCells(int* usable) const {
    int cells = 0, open = 0;
    for (const auto& r : CanvasRenderer::Records()) {
        const auto* info = r.graphic->gameObject()->GetComponent<CellInfo>();
        if (!info) continue;
        ++cells;
        // An active blockObj marks a locked cell; a cell without one counts as drawn but not
        // usable.
        open += info->blockObj && !info->blockObj->activeSelf();
    }
    if (usable) *usable = open;
    return cells;
}

void SandboxScene::PressKey(const std::string& key, int framesAfter) {
    Script("0 key " + key + "\n");
    Frames(framesAfter);
}

}  // namespace dravik::testing
