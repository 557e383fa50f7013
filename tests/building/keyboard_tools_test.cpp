// Keyboard tools: digits choose a block id, V saves the world at once into
// region files a fresh storage reads back, and the autosave keeps its count.
#include "building/debugger.h"
#include "building/example_inventory.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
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

class KeyboardToolsTest : public BuildingTest {
protected:
    void SetUp() override {
        BuildingTest::SetUp();
        ExampleInventory::HeldBlock = 0;
    }
};

TEST_F(KeyboardToolsTest, DigitsWithABlockTypeBecomeTheHeldBlock) {
    GameObject::Create("tools")->AddComponent<ExampleInventory>();
    Engine::Blocks.entries[6] = nullptr;  // no type behind 6
    struct Case {
        const char* key;
        BlockId held;
        bool logged;
    };
    const Case cases[] = {{"5", 5, true}, {"6", 5, false}, {"0", 0, true}, {"9", 9, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        LogCapture log;
        Script(std::string("0 key ") + c.key + "\n");
        Frames(1);
        EXPECT_EQ(ExampleInventory::HeldBlock, c.held);
        EXPECT_EQ(log.Contains("Held block is now:" + std::to_string(c.held)), c.logged) << log.Dump();
    }
}

TEST_F(KeyboardToolsTest, VSavesTheLiveBlocksForAFreshStorageToReadBack) {
    MakeWorld();
    Voxel::PlaceBlock(*Engine::PositionToVoxelInfo({3.f, 2.f, 3.f}), 5);
    Voxel::DestroyBlock(*Engine::PositionToVoxelInfo({4.f, 1.f, 4.f}));
    auto* debugger = GameObject::Create("debugger")->AddComponent<Debugger>();
    LogCapture log;
    Script("0 key v\n");
    Frames(1);
    EXPECT_TRUE(log.Contains("Kubrel: World saved successfully. (Instant)")) << log.Dump();
    EXPECT_GT(debugger->saveTimer, 59.f);  // V leaves the autosave count alone

    ChunkDataFiles::ResetCaches();
    Scene::DestroyImmediate(left->gameObject());
    Chunk* fresh = Instantiate(chunkTemplate, glm::vec3(0.f), glm::quat(1.f, 0.f, 0.f, 0.f))->GetComponent<Chunk>();
    ASSERT_TRUE(fresh->gameObject()->GetComponent<ChunkDataFiles>()->LoadData());
    EXPECT_EQ(fresh->GetVoxelSimple(3, 2, 3), 5);
    EXPECT_EQ(fresh->GetVoxelSimple(4, 1, 4), 0);
    EXPECT_EQ(fresh->GetVoxelSimple(4, 1, 5), 1);
}

TEST_F(KeyboardToolsTest, FAndTSwitchTheirLightsAndRIsNotHandled) {
    auto* debugger = GameObject::Create("debugger")->AddComponent<Debugger>();
    GameObject* flashlight = GameObject::Create("flashlight");
    auto* lamp = flashlight->AddComponent<Light>();
    GameObject* torch = GameObject::Create("torch");
    auto* flame = torch->AddComponent<Light>();
    debugger->Flashlight = flashlight;
    debugger->Torch = torch;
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
    Engine::EngineInstance = world->AddComponent<Engine>();
    world->SetActive(true);
    Engine::SaveVoxelData = true;  // each spread save then says so in one line
    GameObject::Create("debugger")->AddComponent<Debugger>();
    LogCapture log;
    auto saves = [&] {
        int n = 0;
        for (const auto& line : log.Lines()) n += line.text == "Kubrel: World saved successfully.";
        return n;
    };
    Frames(60 * 59);
    EXPECT_EQ(saves(), 0);
    Frames(60 * 2);
    EXPECT_EQ(saves(), 1);
    Frames(60 * 60);
    EXPECT_EQ(saves(), 2);
}

TEST_F(KeyboardToolsTest, TheHelpBoxListsTheSevenKeys) {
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
    EXPECT_EQ(labels, std::vector<std::string>(Debugger::kHelpLines.begin(), Debugger::kHelpLines.end()));
}

}  // namespace
}  // namespace dravik::testing
