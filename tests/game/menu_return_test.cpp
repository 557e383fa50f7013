// Coming back to the canvas menu: from a level through the palette, after
// a restart with characters in the store, and after making one.
#include "characters/character_system.h"
#include "engine/core/frame.h"
#include "engine/core/level.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/net/network.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/selectables.h"
#include "engine/ui/ui_probe.h"
#include "game/game_server.h"
#include "game/panels_manager.h"
#include "game/player_manager.h"
#include "registry/dravik.h"
#include "saves/character_creator_canvas.h"
#include "saves/player_save.h"
#include "tests/game/flow_content.h"

#include <algorithm>

namespace dravik::testing {
namespace {

class MenuReturnTest : public FlowTest {
protected:
    void OpenMenu() {
        ASSERT_TRUE(Level::LoadNow("mainmenu"));
        Frame::Steps(2);
        panels = Scene::FindObjectOfType<PanelsManager>();
        ASSERT_NE(panels, nullptr);
        // Should a click go astray onto "Host Game", the host stays on loopback.
        Dravik::gameServer->Port = 0;
    }
    // What typing into the name field and pressing "Create" do.
    void Create(const char* name) {
        ASSERT_TRUE(UiProbe::Click("Farmer"));
        const auto* creator = Scene::FindObjectOfType<CharacterCreatorCanvas>();
        ASSERT_NE(creator, nullptr);
        for (InputField* field : Scene::FindObjectsOfType<InputField>())
            if (field->textComponent == creator->NameField) field->text = name;
        ASSERT_TRUE(UiProbe::Click("Create"));
        Frame::Steps(2);
    }
    PanelsManager* panels = nullptr;
};

// The palette's "Main menu" unpauses, which hides the cursor a frame before
// the level goes, and the level's pause then locks it: the menu after it
// had a pointer stuck at the window centre, over "Host Game".
TEST_F(MenuReturnTest, TheMenuReachedThroughThePaletteAnswersTheFirstClick) {
    OpenMenu();
    ASSERT_TRUE(UiProbe::Click("Single Player"));
    Create("Ann");
    ASSERT_TRUE(UiProbe::Click("Play"));
    ASSERT_TRUE(UiProbe::Click("Enter world"));
    Frame::Steps(10);
    ASSERT_EQ(Level::loadedLevelName(), "sandbox");
    ASSERT_TRUE(Dravik::playerManager && Dravik::playerManager->playingCharacter);
    EXPECT_EQ(Cursor::lockState, CursorLockMode::Locked) << "playing locks the cursor";
    UiProbe::Key(KeyCode::Escape);
    Frame::Step();
    ASSERT_TRUE(UiProbe::Click("Main menu"));
    Frame::Steps(3);
    ASSERT_EQ(Level::loadedLevelName(), "mainmenu");
    EXPECT_EQ(Cursor::lockState, CursorLockMode::None);
    EXPECT_TRUE(Cursor::visible);
    panels = Scene::FindObjectOfType<PanelsManager>();
    ASSERT_TRUE(UiProbe::Click("Single Player"));
    EXPECT_TRUE(panels->IsPanelOpened("LoadCharacter"));
    EXPECT_FALSE(Network::isServer()) << "the click went to another button";
}

// After a restart the store holds the roster and the list shows it at
// once; a long one stays in its box above "Back" and scrolls.
TEST_F(MenuReturnTest, TheCharacterListShowsTheStoredRosterInsideItsBox) {
    constexpr int kCharacters = 8;
    for (int i = 0; i < kCharacters; ++i)
        ASSERT_TRUE(PlayerSave::CreateCharacter({"C" + std::to_string(i), "", i % 5}).IsSuccess);
    OpenMenu();
    ASSERT_TRUE(UiProbe::Click("Single Player"));
    Frame::Step();
    const auto badges = Scene::FindObjectsOfType<CharacterBadge>();
    ASSERT_EQ(badges.size(), static_cast<size_t>(kCharacters)) << "the rows of the stored roster";
    Rect back{};
    for (const CanvasRecord& r : CanvasRenderer::Records())
        if (r.text == "Back") back = r.rect;
    ASSERT_GT(back.height, 0.f);
    // What of a row can be seen (and clicked): its rectangle within its clip.
    const auto shown = [](const CharacterBadge* badge) {
        for (const CanvasRecord& r : CanvasRenderer::Records())
            if (r.graphic->gameObject() == badge->gameObject()) return r.rect.Intersect(r.clip);
        return Rect{};
    };
    for (const CharacterBadge* badge : badges) {
        const Rect seen = shown(badge);
        EXPECT_TRUE(seen.height <= 0.f || seen.yMax() <= back.y) << badge->gameObject()->name << " runs over Back";
    }
    const CharacterBadge* last = *std::max_element(badges.begin(), badges.end(), [](auto* a, auto* b) {
        return a->Index < b->Index;
    });
    EXPECT_LE(shown(last).height, 0.f) << "the last row waits below the box";
    // The wheel over the list brings it up.
    InputEvent wheel;
    wheel.type = InputEventType::Scroll;
    wheel.delta = {0.f, -20.f};
    const Rect first = shown(badges.front());
    wheel.position = {first.center().x, static_cast<float>(Screen::height()) - first.center().y};
    ScriptedInput::MoveTo(wheel.position);
    ScriptedInput::Queue(wheel, 1);
    Frame::Steps(4);
    EXPECT_GT(shown(last).height, 0.f);
    EXPECT_LE(shown(last).yMax(), back.y);
}

// Making a character opens the list again, from itself: "Back" must still
// lead to the page the list was opened from.
TEST_F(MenuReturnTest, BackAfterCreatingLeadsToThePageBeforeTheList) {
    OpenMenu();
    ASSERT_TRUE(UiProbe::Click("Single Player"));
    Create("Ann");
    ASSERT_TRUE(panels->IsPanelOpened("LoadCharacter"));
    ASSERT_TRUE(UiProbe::Click("Back"));
    Frame::Step();
    EXPECT_TRUE(panels->IsPanelOpened("Main"));
    EXPECT_FALSE(panels->IsPanelOpened("LoadCharacter"));
}

}  // namespace
}  // namespace dravik::testing
