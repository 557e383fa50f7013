// The block palette: rows and cells from the block table, the lock threshold
// from "unblock", the content size, presses on cells, and the rewarded video
// that unlocks three more; the advert hook that must exist only once.
#include "building/cell_info.h"
#include "building/inventory_script.h"
#include "building/my_ads.h"
#include "building/play_state.h"
#include "engine/ads/advertising.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/storage/player_prefs.h"
#include "engine/ui/canvas.h"
#include "tests/building/building_fixture.h"
#include "world/engine.h"
#include "world/voxel.h"

namespace dravik::testing {
namespace {

// Plays the part of the game's pause state for the palette tests: PlayState reads and writes this
// flag through two functions that capture nothing, which is why it sits outside the fixture. The
// fixture builds a palette from small templates, opens it through the player's control as the game
// would, and reads the result back from the rows and cells below the list. Adverts run on
// shortened times, and the number of unlocked blocks is kept in PlayerPrefs under "unblock".
bool paused = false;

class PaletteTest : public BuildingTest {
protected:
    void SetUp() override {
        BuildingTest::SetUp();
        paused = false;
        PlayState::Connect([] { return paused; }, [](bool p) { paused = p; });
        // At 60 frames a second a full advert lasts about three frames, so the Frames(10) used
        // below outlasts any of them.
        Advertising::showSeconds = 0.05f;
        Advertising::closedEarlyAfter = 0.02f;
        // Ids 0 to 12. Block 0 is never listed, which leaves twelve cells.
        Blocks(13, -1);
        MakePlayer({2.f, 2.4f, 1.f});
        control->texture = std::make_shared<Texture2D>(512, 512);

        GameObject* cell = Templates::Create("test_cell");
        auto* info = cell->AddComponent<CellInfo>();
        info->image = cell->AddComponent<RawImage>();
        GameObject* lock = Templates::CreateChild(cell, "lock");
        info->blockObj = lock;
        GameObject* row = Templates::Create("test_row");

        GameObject* screen = GameObject::Create("palette");
        // Hidden before the script is added, so the palette has its templates, counts and list by
        // the time it is first opened.
        screen->SetActive(false);
        palette = screen->AddComponent<InventoryScript>();
        palette->cellPref = cell;
        palette->panelPref = row;
        palette->cellCountX = 5;
        palette->cellCountY = 10;
        GameObject* list = GameObject::Create("list");
        list->AddComponent<RectTransform>();
        list->transform()->SetParent(screen->transform(), false);
        palette->InvList = list;
        control->Inventory = screen;
    }
    // Block types 0 to n - 1, each with one tile (id, 1), but `bare` without tiles.
    static void Blocks(int n, int bare) {
        // Starts from an empty table, because tests call this again after SetUp and an entry's
        // position has to equal its block id.
        Engine::Blocks = {};
        for (int id = 0; id < n; ++id) {
            GameObject* go = Templates::Create("block_" + std::to_string(id));
            auto* v = go->AddComponent<Voxel>();
            if (id != bare) v->VTexture = {{static_cast<float>(id), 1.f}};
            Engine::Blocks.entries.push_back(go);
        }
    }
    // Opens the palette and clears away rows still waiting to be destroyed from an earlier
    // opening. CellOf does not skip such rows and could otherwise return an old cell.
    void Open() {
        control->setActiveInventory(true);
        Frames(1);
        Scene::ProcessDestroys();
    }
    struct Shown {
        std::vector<int> rowSizes;
        std::vector<BlockId> usable, locked;
    };
    // Reads the palette as a player sees it, in display order. A cell counts as locked when its
    // lock object is switched on.
    Shown Read() const {
        Shown s;
        for (Transform* row : palette->InvList->transform()->children()) {
            if (row->gameObject()->IsDestroyPending()) continue;
            s.rowSizes.push_back(row->childCount());
            for (Transform* c : row->children()) {
                const auto* info = c->gameObject()->GetComponent<CellInfo>();
                (info->blockObj->activeSelf() ? s.locked : s.usable).push_back(info->IDblock);
            }
        }
        return s;
    }
    // Gives null for a block that is not listed, so a test that presses the result directly must
    // ask for a listed id.
    CellInfo* CellOf(BlockId id) const {
        for (Transform* row : palette->InvList->transform()->children())
            for (Transform* c : row->children())
                if (auto* info = c->gameObject()->GetComponent<CellInfo>(); info->IDblock == id) return info;
        return nullptr;
    }
    InventoryScript* palette = nullptr;
};

TEST_F(PaletteTest, RowsCellsLocksAndSizeFollowTheBlockTable) {
    struct Case {
        const char* what;
        int rowsAllowed;
        int bare;
        std::vector<int> rows;
        std::vector<BlockId> usable;
        glm::vec2 size;
    };
    // Twelve blocks at five a row give 5, 5 and 2. The lock counts listed cells and not ids: when
    // block 2 has no tile, block 4 moves up to be the third usable one.
    const Case cases[] = {
        {"all listed", 10, -1, {5, 5, 2}, {1, 2, 3}, {430.f, 120.f}},
        {"two rows allowed", 2, -1, {5, 5}, {1, 2, 3}, {430.f, 120.f}},  // stops at id 11: ceil(11 / 5) rows
        {"id 2 has no tile", 10, 2, {5, 5, 1}, {1, 3, 4}, {430.f, 120.f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Blocks(13, c.bare);
        palette->cellCountY = c.rowsAllowed;
        Open();
        const Shown s = Read();
        EXPECT_EQ(s.rowSizes, c.rows);
        EXPECT_EQ(s.usable, c.usable);
        EXPECT_EQ(palette->InvList->GetComponent<RectTransform>()->sizeDelta, c.size);
        // Closed again, because the rows are built on opening and the next case changes the table
        // and the row limit.
        control->setActiveInventory(false);
    }
}

TEST_F(PaletteTest, CellsShowTheirTileFromTheAtlasLowerLeft) {
    Open();
    const CellInfo* cell = CellOf(4);  // tile (4, 1) of a 512-pixel atlas
    ASSERT_TRUE(cell && cell->image);
    EXPECT_EQ(cell->image->texture, control->texture);
    // Tiles are 32 pixels wide, so column 4 starts at 128 and row 1 at 32. As fractions of the
    // atlas that is 0.25 and 0.0625, with a width and height of 0.0625.
    const glm::vec4 expected{128.f / 512.f, 32.f / 512.f, 32.f / 512.f, 32.f / 512.f};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(cell->image->uvRect[k], expected[k], 1e-6f) << k;
}

TEST_F(PaletteTest, TheHandStartsWithTheFirstCellAndOnlyAnUnlockedCellChangesIt) {
    Blocks(13, 1);  // block 1 has no tile: the first cell is block 2
    MakePlayer({2.f, 2.4f, 1.f});
    // The control now belongs to the new player, so it has to be given the palette again.
    control->Inventory = palette->gameObject();
    Open();
    EXPECT_EQ(control->lastIDBlock, 2);
    ASSERT_TRUE(control->lastObjectOnHand);
    // The list runs 2, 3, 4, 5, 6 and three cells are open, so 6 is locked while 3, pressed next,
    // is not.
    CellOf(6)->ButtonPress();  // the fifth listed: locked
    EXPECT_EQ(control->lastIDBlock, 2);
    CellOf(3)->ButtonPress();
    EXPECT_EQ(control->lastIDBlock, 3);
}

TEST_F(PaletteTest, WithoutAnAdvertNetworkNoAdvertShowsEveryCellIsOpenAndTheAdvertButtonsHide) {
    struct Case {
        bool testMode;
        int shown;  // adverts after the opening, the reward and more games
        size_t locked;
        bool buttons;
    };
    // With no network nothing may be locked, since no video could ever unlock it. In test mode the
    // twelve cells split into three open and nine locked.
    for (const Case& c : {Case{false, 0, 0, false}, Case{true, 3, 9, true}}) {
        SCOPED_TRACE(c.testMode);
        Advertising::Reset();
        Advertising::SetTestMode(c.testMode);
        // Forgets any unlocked count, so each case starts from the default of three.
        PlayerPrefs::DeleteAll();
        // The buttons sit on the palette screen, which starts hidden.
        GameObject* reward = GameObject::Create("Reward");
        reward->AddComponent<AdvertOnly>();
        reward->transform()->SetParent(palette->gameObject()->transform(), false);
        auto* hook = GameObject::Create("ads")->AddComponent<myAds>();
        Frames(10);  // the opening interstitial, if any
        Open();
        // The button's own switch is read, which does not depend on whether the screen above it is
        // shown.
        EXPECT_EQ(reward->activeSelf(), c.buttons);
        EXPECT_EQ(Read().locked.size(), c.locked);
        EXPECT_EQ(Read().usable.size() + Read().locked.size(), 12u);
        palette->Reward();
        Frames(10);
        palette->MoreGames();
        Frames(10);
        EXPECT_EQ(Advertising::shownCount(), c.shown);
        EXPECT_EQ(PlayerPrefs::GetInt("unblock", 3), c.testMode ? 6 : 3);
        control->setActiveInventory(false);
        Scene::Destroy(reward);
        // The hook must be gone before the next case makes its own, or the new one would find it
        // and remove itself.
        Scene::Destroy(hook->gameObject());
        Frames(1);
    }
}

TEST_F(PaletteTest, OnlyAVideoWatchedToTheEndUnlocksThreeMore) {
    GameObject::Create("ads")->AddComponent<myAds>();
    Frames(10);  // the opening interstitial
    struct Case {
        AdOutcome outcome;
        int unlocked;
    };
    // The outcome that unlocks comes last, so each of the others is measured against an untouched
    // count of 3.
    const Case cases[] = {
        {AdOutcome::ClosedEarly, 3}, {AdOutcome::FailsToLoad, 3}, {AdOutcome::None, 3}, {AdOutcome::Completes, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        Open();
        Advertising::nextRewardedOutcome = c.outcome;
        palette->Reward();
        // The palette closes as soon as the reward is asked for, before the video has ended.
        EXPECT_FALSE(control->isInvOpened);
        EXPECT_FALSE(paused);  // closing the palette also resumes
        Frames(10);
        EXPECT_FALSE(Advertising::isShowing());
        EXPECT_EQ(PlayerPrefs::GetInt("unblock", 3), c.unlocked);
    }
    Open();  // the new count shows on reopening, on fresh cells
    EXPECT_EQ(Read().usable, (std::vector<BlockId>{1, 2, 3, 4, 5, 6}));
    // Six cells are now open and the other six still show as locked, so the rows keep their sizes.
    EXPECT_EQ(Read().rowSizes, (std::vector<int>{5, 5, 2}));
}

TEST_F(PaletteTest, ASecondAdvertHookRemovesItselfSoARewardCountsOnce) {
    GameObject::Create("ads")->AddComponent<myAds>();
    Frames(10);
    GameObject::Create("ads again")->AddComponent<myAds>();  // back in the sandbox
    Frames(10);
    // Only the first hook's opening advert was shown; the second went away without showing one.
    EXPECT_EQ(Advertising::shownCount(), 1);
    EXPECT_EQ(Scene::FindObjectsOfType<myAds>().size(), 1u);
    Advertising::nextRewardedOutcome = AdOutcome::Completes;
    myAds::showAdUnblock();
    Frames(10);
    // One reward adds three to the default three. Two live hooks would each add three and give 9.
    EXPECT_EQ(PlayerPrefs::GetInt("unblock", 3), 6);
}

TEST_F(PaletteTest, NoCellsPerRowIsSaidAndLeavesThePaletteEmpty) {
    // The number of rows comes from dividing by this count, so zero has to be caught before any
    // row is laid out.
    palette->cellCountX = 0;
    LogCapture log;
    Open();
    EXPECT_TRUE(log.ContainsPart("cellCountX is 0")) << log.Dump();
    EXPECT_TRUE(Read().rowSizes.empty());
}

}  // namespace
}  // namespace dravik::testing
