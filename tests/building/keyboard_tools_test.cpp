// Keyboard tools: digits choose a block id, V saves the world at once into
// region files a fresh storage reads back, and the autosave keeps its count.
#include "building/debugger.h"
#include "building/example_inventory.h"
#include "building/inventory_script.h"
#include "building/save_notice.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/render/light.h"
#include "engine/render/render_system.h"
#include "engine/ui/gui.h"
#include "tests/building/building_fixture.h"
#include "world/chunk_data_files.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/voxel.h"

#include <glm/gtc/quaternion.hpp>

namespace dravik::testing {
namespace {

// Drives the keyboard tools by scripted key presses: a test sets up a scene, hands the input a
// script, steps frames, then reads the held block, the log, the voxels or the drawn GUI. HeldBlock
// is static and outlives a test's scene, so it is zeroed here, or a digit pressed in one test
// would still count in the next.
class KeyboardToolsTest : public BuildingTest {
protected:
    void SetUp() override {
        BuildingTest::SetUp();
        ExampleInventory::HeldBlock = 0;
    }
};

TEST_F(KeyboardToolsTest, DigitsWithABlockTypeBecomeTheHeldBlockAndTheBlockInTheHand) {
    MakePlayer({2.f, 2.4f, 1.f});
    GameObject::Create("tools")->AddComponent<ExampleInventory>();
    Engine::Blocks.entries[6] = nullptr;  // no type behind 6
    Frames(1);
    struct Case {
        const char* key;
        BlockId held;
        bool logged;
        BlockId hand;  // the empty block behind 0 never goes in the hand
    };
    // The cases run in this order on one player, each starting from what the last one left: 6
    // changes nothing, so 5 stays held; 0 is held but leaves 5 in the hand; 9 moves both.
    const Case cases[] = {{"5", 5, true, 5}, {"6", 5, false, 5}, {"0", 0, true, 5}, {"9", 9, true, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // A new capture for each case: key 6 must not log "Held block is now:5", a line that key 5
        // has just written.
        LogCapture log;
        Script(std::string("0 key ") + c.key + "\n");
        Frames(1);
        EXPECT_EQ(ExampleInventory::HeldBlock, c.held);
        EXPECT_EQ(log.Contains("Held block is now:" + std::to_string(c.held)), c.logged) << log.Dump();
        EXPECT_EQ(control->lastIDBlock, c.hand);
        ASSERT_TRUE(control->lastObjectOnHand);
    }
}

TEST_F(KeyboardToolsTest, VSavesTheLiveBlocksForAFreshStorageToReadBack) {
    MakeWorld();
    // One block added and one dug out, so the saved data has to carry both a new id and an empty
    // place.
    Voxel::PlaceBlock(*Engine::PositionToVoxelInfo({3.f, 2.f, 3.f}), 5);
    Voxel::DestroyBlock(*Engine::PositionToVoxelInfo({4.f, 1.f, 4.f}));
    auto* debugger = GameObject::Create("debugger")->AddComponent<Debugger>();
    LogCapture log;
    Script("0 key v\n");
    Frames(1);
    EXPECT_TRUE(log.Contains("Kubrel: World saved successfully. (Instant)")) << log.Dump();
    EXPECT_GT(debugger->saveTimer, 59.f);  // V leaves the autosave count alone

    // With the caches dropped, LoadData has to get its blocks from the files and not from what the
    // save left in memory.
    ChunkDataFiles::ResetCaches();
    Scene::DestroyImmediate(left->gameObject());
    Chunk* fresh = Instantiate(chunkTemplate, glm::vec3(0.f), glm::quat(1.f, 0.f, 0.f, 0.f))->GetComponent<Chunk>();
    ASSERT_TRUE(fresh->gameObject()->GetComponent<ChunkDataFiles>()->LoadData());
    EXPECT_EQ(fresh->GetVoxelSimple(3, 2, 3), 5);
    EXPECT_EQ(fresh->GetVoxelSimple(4, 1, 4), 0);
    // An untouched neighbour still holds the ground's block 1, so the 0 beside it is the dug block
    // and not an empty chunk.
    EXPECT_EQ(fresh->GetVoxelSimple(4, 1, 5), 1);
}

TEST_F(KeyboardToolsTest, VAndThePalettesSaveButtonSayWhetherTheWorldWasSaved) {
    RenderSystem::Install();
    GUI::Install();
    MakeWorld();
    GameObject::Create("debugger")->AddComponent<Debugger>();
    auto* palette = GameObject::Create("palette")->AddComponent<InventoryScript>();
    const std::string worldPath = Engine::WorldPath;
    // A plain file used as a parent folder: nothing can be created below it, whatever rights the
    // user running the test has.
    const std::string notAFolder = temp.Write("not a folder", "x");
    struct Case {
        bool fromPalette;
        bool saving;   // the world saves at all
        bool writable;
        std::string notice;
    };
    const Case cases[] = {
        {false, true, true, "World saved"},
        {true, true, true, "World saved"},
        {false, true, false, "World not saved"},
        {false, false, true, ""},  // a client's copy of a shared world
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice + (c.fromPalette ? " from the palette" : " by V"));
        Engine::SaveVoxelData = c.saving;
        Engine::WorldPath = c.writable ? worldPath : notAFolder + "/world/";
        Voxel::PlaceBlock(*Engine::PositionToVoxelInfo({3.f, 2.f, 3.f}), 5);  // something to write
        if (c.fromPalette) palette->SaveGame();
        else Script("0 key v\n");
        Frames(2);  // a notice made in one frame draws from the next
        EXPECT_EQ(SaveNotice::Showing(), c.notice);
        bool drawn = false;
        // In the silent case the notice is empty, so this looks for a box without text: not even
        // an empty one may be drawn.
        for (const auto& r : GUI::Records()) drawn = drawn || (r.kind == "Box" && r.text == c.notice);
        EXPECT_EQ(drawn, !c.notice.empty());
        // The notice must also be gone before the next case, which can expect the same words and
        // would otherwise pass on the old ones.
        Frames(150);  // 2.5 s
        EXPECT_EQ(SaveNotice::Showing(), "");
    }
    Engine::WorldPath = worldPath;
}

TEST_F(KeyboardToolsTest, FAndTSwitchTheirLightsAndRIsNotHandled) {
    auto* debugger = GameObject::Create("debugger")->AddComponent<Debugger>();
    GameObject* flashlight = GameObject::Create("flashlight");
    auto* lamp = flashlight->AddComponent<Light>();
    GameObject* torch = GameObject::Create("torch");
    auto* flame = torch->AddComponent<Light>();
    debugger->Flashlight = flashlight;
    debugger->Torch = torch;
    // The leading number is the frame, counted from when the script is given, so each key falls in
    // a frame of its own. The lamp goes off, then on again at frame 2; the torch goes off at frame
    // 1 and stays off.
    Script("0 key f\n1 key t\n2 key f\n3 key r\n");
    Frames(1);
    EXPECT_FALSE(lamp->enabled());
    EXPECT_TRUE(flame->enabled());
    Frames(1);
    EXPECT_FALSE(flame->enabled());
    Frames(2);
    EXPECT_TRUE(lamp->enabled());
    EXPECT_FALSE(flame->enabled());
}

TEST_F(KeyboardToolsTest, TheAutosaveComesAfterSixtySecondsAndThenEverySixty) {
    GameObject* world = GameObject::Create("world");
    world->SetActive(false);
    // Set while the object is still inactive, so EngineInstance already points at the engine when
    // it is switched on.
    Engine::EngineInstance = world->AddComponent<Engine>();
    world->SetActive(true);
    Engine::SaveVoxelData = true;  // each spread save then says so in one line
    GameObject::Create("debugger")->AddComponent<Debugger>();
    LogCapture log;
    auto saves = [&] {
        int n = 0;
        // The whole line must match, so an instant save by V, whose line ends in "(Instant)",
        // would not be counted.
        for (const auto& line : log.Lines()) n += line.text == "Kubrel: World saved successfully.";
        return n;
    };
    // At 60 frames a second the checks fall at 59, 61 and 121 seconds. A second's margin around
    // each save keeps rounding in the summed frame times from mattering, and the last check shows
    // that the count starts again from sixty.
    Frames(60 * 59);
    EXPECT_EQ(saves(), 0);
    Frames(60 * 2);
    EXPECT_EQ(saves(), 1);
    Frames(60 * 60);
    EXPECT_EQ(saves(), 2);
}

TEST_F(KeyboardToolsTest, TheHelpBoxListsTheKeysAsTheyAreHandled) {
    RenderSystem::Install();
    GUI::Install();
    GameObject::Create("debugger")->AddComponent<Debugger>()->ShowGUI = true;
    Frames(1);
    std::vector<std::string> labels;
    bool box = false;
    for (const auto& r : GUI::Records()) {
        if (r.kind == "Label") labels.push_back(r.text);
        box = box || r.kind == "Box";
    }
    EXPECT_TRUE(box);
    // As the controller handles them: a short click of either button places,
    // a held left button breaks, and no key R.
    const std::vector<std::string> keys = {"Click - place block", "Hold LMB - break block", "1-9 - select block",
                                           "Esc - block palette", "F - toggle flashlight", "T - toggle torch",
                                           "V - save world"};
    // Compared as a whole list, so a missing, extra or reordered label fails.
    EXPECT_EQ(labels, keys);
}

}  // namespace
}  // namespace dravik::testing
