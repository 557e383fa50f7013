// A short play on a hand-made world with the real canvas palette and the
// pause: Escape opens the palette and freezes the game, a click on the first
// cell's drawn rectangle fills the hand, a locked cell does nothing, Escape
// again resumes, and a tap then builds with the picked block.
#include "building/cell_info.h"
#include "building/inventory_script.h"
#include "engine/core/level.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/selectables.h"
#include "engine/core/log.h"
#include "game/game_manager.h"
#include "game/game_menu.h"
#include "game/game_state.h"
#include "game/game_types.h"
#include "tests/building/building_fixture.h"
#include "world/engine.h"

namespace dravik::testing {
namespace {

class SandboxPlayTest : public BuildingTest {
protected:
    void SetUp() override {
        BuildingTest::SetUp();
        RegisterGameTypes();
        RenderSystem::Install();
        CanvasRenderer::Install();
        EventSystem::Install();
        EventSystem::Reset();
        MakeWorld();
        GameObject::Create("game")->AddComponent<GameState>();
        MakePlayer({2.f, 2.4f, 1.f});
        control->texture = std::make_shared<Texture2D>(512, 512);
        control->Inventory = MakePalette();
    }
    void TearDown() override {
        EventSystem::Reset();
        BuildingTest::TearDown();
    }
    GameObject* MakePalette() {
        GameObject* cell = Templates::Create("test_cell");
        cell->AddComponent<RectTransform>()->sizeDelta = {86.f, 40.f};
        auto* info = cell->AddComponent<CellInfo>();
        info->image = cell->AddComponent<RawImage>();
        cell->AddComponent<Button>()->onClick.calls.push_back({cell, "ButtonPress", ""});
        GameObject* lock = Templates::CreateChild(cell, "lock");
        lock->AddComponent<RectTransform>();
        info->blockObj = lock;
        GameObject* row = Templates::Create("test_row");
        row->AddComponent<RectTransform>()->sizeDelta = {430.f, 40.f};
        row->AddComponent<HorizontalLayoutGroup>();

        GameObject* canvas = GameObject::Create("canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<RectTransform>();
        GameObject* screen = GameObject::Create("palette");
        screen->transform()->SetParent(canvas->transform(), false);
        auto* whole = screen->AddComponent<RectTransform>();
        whole->anchorMin = {0.f, 0.f};
        whole->anchorMax = {1.f, 1.f};
        whole->sizeDelta = {0.f, 0.f};
        screen->SetActive(false);
        auto* palette = screen->AddComponent<InventoryScript>();
        palette->cellPref = cell;
        palette->panelPref = row;
        palette->cellCountX = 5;
        palette->cellCountY = 10;
        GameObject* list = GameObject::Create("list");
        list->transform()->SetParent(screen->transform(), false);
        auto* top = list->AddComponent<RectTransform>();
        top->anchorMin = top->anchorMax = top->pivot = {0.f, 1.f};
        top->anchoredPosition = {20.f, -20.f};
        list->AddComponent<VerticalLayoutGroup>();
        palette->InvList = list;
        return screen;
    }
    // Clicks the centre of the cell for `id` as the canvas drew it.
    void ClickCell(BlockId id) {
        for (const auto& r : CanvasRenderer::Records()) {
            const auto* info = r.graphic->gameObject()->GetComponent<CellInfo>();
            if (!info || info->IDblock != id) continue;
            const glm::vec2 c = r.rect.center();
            Script("0 click " + std::to_string(c.x) + " " + std::to_string(Screen::height() - c.y) + "\n");
            Frames(3);
            return;
        }
        FAIL() << "no cell drawn for block " << id;
    }
};

TEST_F(SandboxPlayTest, PickFromThePaletteWhilePausedThenBuild) {
    Script("0 key escape\n");
    Frames(3);
    ASSERT_TRUE(control->isInvOpened);
    EXPECT_TRUE(GameState::IsPause());
    EXPECT_EQ(Cursor::lockState, CursorLockMode::None);

    ClickCell(1);
    EXPECT_EQ(control->lastIDBlock, 1);
    ASSERT_TRUE(control->lastObjectOnHand);
    EXPECT_EQ(control->lastObjectOnHand->GetComponent<MeshFilter>()->mesh->vertices.size(), 24u);
    ClickCell(5);  // beyond the first three: locked
    EXPECT_EQ(control->lastIDBlock, 1);

    Script("0 key escape\n");
    Frames(3);
    EXPECT_FALSE(control->isInvOpened);
    EXPECT_TRUE(GameState::IsPlaying());
    EXPECT_EQ(Cursor::lockState, CursorLockMode::Locked);  // the view ray is the crosshair again

    Put({2.f, 3.f, 4.f}, 3);
    Script("0 mouse_down 0\n6 mouse_up 0\n");
    Frames(8);
    RebuildFlagged();
    EXPECT_EQ(At({2.f, 3.f, 3.f}), 1);
}

TEST_F(SandboxPlayTest, LeavingFromTheOpenPaletteNeverCarriesThePauseAlong) {
    auto* palette = control->Inventory->GetComponent<InventoryScript>();
    using Button = void (InventoryScript::*)();
    const Button leaving[] = {&InventoryScript::MainMenu, &InventoryScript::DeleteWorld};
    for (Button leave : leaving) {
        Script("0 key escape\n");
        Frames(3);
        ASSERT_TRUE(GameState::IsPause());
        const std::string world = Engine::WorldName;
        (palette->*leave)();
        EXPECT_TRUE(GameState::IsPlaying());
        EXPECT_FALSE(control->isInvOpened);
        EXPECT_TRUE(Level::isLoadingLevel());
        EXPECT_EQ(Engine::WorldName != world, leave == &InventoryScript::DeleteWorld);
        Level::Reset();
    }
}

// With the game flow running, the palette's way out is the manager's: a
// networked game has to be closed, not left behind by a level load.
TEST_F(SandboxPlayTest, TheMenuButtonLeavesThroughTheGameManager) {
    GameObject::Create("manager")->AddComponent<GameManager>();
    Script("0 key escape\n");
    Frames(3);
    ASSERT_TRUE(GameState::IsPause());
    LogCapture log(false);
    control->Inventory->GetComponent<InventoryScript>()->MainMenu();
    EXPECT_TRUE(log.Contains("Clear all object")) << log.Dump();
    EXPECT_TRUE(GameState::IsPlaying());
    EXPECT_FALSE(control->isInvOpened);
    Level::Reset();
}

// With the in-game menu in the level, one press does one thing: the
// palette's while a character lives, the menu's once it is gone.
TEST_F(SandboxPlayTest, EscapeIsThePalettesWhileACharacterLivesAndTheMenusOtherwise) {
    auto* menu = GameObject::Create("game menu")->AddComponent<GameMenu>();
    for (bool open : {true, false}) {
        Script("0 key escape\n");
        Frames(3);
        EXPECT_EQ(control->isInvOpened, open);
        EXPECT_EQ(GameState::IsPause(), open);
        EXPECT_FALSE(menu->Toggle);
    }
    Scene::Destroy(player);
    Frames(1);
    for (bool open : {true, false}) {
        Script("0 key escape\n");
        Frames(3);
        EXPECT_EQ(menu->Toggle, open);
        EXPECT_EQ(GameState::IsPause(), open);
    }
}

}  // namespace
}  // namespace dravik::testing
