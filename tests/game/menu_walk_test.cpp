// A walk through each main menu by its labels, as a player would, from
// the first screen into the world: a character made, a level chosen, the
// character spawned and the level remembered.
#include "building/mouse_lock.h"
#include "characters/character_system.h"
#include "engine/core/frame.h"
#include "engine/core/level.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/input/scripted_input.h"
#include "engine/storage/player_prefs.h"
#include "engine/ui/canvas.h"
#include "engine/ui/selectables.h"
#include "engine/ui/ui_probe.h"
#include "game/connection_panel.h"
#include "game/game_manager.h"
#include "game/game_menu.h"
#include "game/game_server.h"
#include "game/main_menu_manager.h"
#include "game/mainmenu.h"
#include "game/menu_lists.h"
#include "game/menu_manager.h"
#include "game/panels_manager.h"
#include "game/player_manager.h"
#include "registry/dravik.h"
#include "saves/character_creator.h"
#include "saves/character_creator_canvas.h"
#include "saves/character_manager.h"
#include "tests/game/flow_content.h"

namespace dravik::testing {
namespace {

class MenuWalkTest : public FlowTest {
protected:
    // On the character page: picks a preset (unless null), names the
    // character as typing into the name field would, and creates it.
    static void Create(const char* preset, const char* name) {
        if (preset) {
            ASSERT_TRUE(UiProbe::Click(preset));
        }
        auto* creator = Scene::FindObjectOfType<CharacterCreatorCanvas>();
        ASSERT_NE(creator, nullptr);
        for (InputField* field : Scene::FindObjectsOfType<InputField>())
            if (field->textComponent == creator->NameField) field->text = name;
        ASSERT_TRUE(UiProbe::Click("Create"));
        Frame::Steps(3);
    }
};

// From the first screen of the canvas menu into the world.
TEST_F(MenuWalkTest, WalkTheCanvasMenuIntoTheWorld) {
    ASSERT_TRUE(Level::LoadNow("mainmenu"));
    Frame::Steps(2);
    Dravik::gameServer->LanOnly = true;
    ASSERT_TRUE(UiProbe::Click("Choose Level"));
    ASSERT_TRUE(UiProbe::Click("Sandbox")) << "the level list shows the presets";
    Frame::Step();
    ASSERT_TRUE(UiProbe::Click("Single Player"));
    Frame::Step();
    Create("Farmer", "Ann");
    // The row shows the farmer's own picture.
    const auto* manager = CharacterManager::Current();
    ASSERT_NE(manager, nullptr);
    for (const CharacterPreset& preset : manager->CharacterPresets) EXPECT_TRUE(preset.Icon);
    const auto badges = Scene::FindObjectsOfType<CharacterBadge>();
    ASSERT_EQ(badges.size(), 1u);
    ASSERT_TRUE(badges[0]->GUIImage);
    EXPECT_EQ(badges[0]->GUIImage->sprite, manager->CharacterPresets[1].Icon);
    auto* panels = Scene::FindObjectOfType<PanelsManager>();
    ASSERT_NE(panels, nullptr);
    EXPECT_TRUE(panels->IsPanelOpened("LoadCharacter")) << "the creator opens the list through the panel menu";
    ASSERT_TRUE(UiProbe::Click("Play")) << "the new character's row";
    EXPECT_TRUE(panels->IsPanelOpened("EnterWorld"));
    ASSERT_TRUE(UiProbe::Click("Enter world"));
    Frame::Steps(4);
    EXPECT_EQ(Level::loadedLevelName(), "sandbox");
    ASSERT_TRUE(Dravik::playerManager);
    ASSERT_TRUE(Dravik::playerManager->playingCharacter);
    EXPECT_EQ(Dravik::playerManager->playingCharacter->gameObject()->name, "player_farmer");
    EXPECT_EQ(Dravik::gameManager->UserName, "Ann");
    EXPECT_EQ(PlayerPrefs::GetString("StartScene"), "sandbox");
    for (const std::string& text : UiProbe::Texts())
        EXPECT_EQ(text.find("Server :"), std::string::npos) << "a game alone has no network status: " << text;
}

// The colour a graphic was last drawn in; zero when it was not drawn.
glm::vec4 Drawn(const Graphic* graphic) {
    for (const CanvasRecord& r : CanvasRenderer::Records())
        if (r.graphic == graphic) return r.color;
    return glm::vec4(0.f);
}

// Which of a set of drawn backgrounds wear the chosen colour, by their labels.
template <typename Row, typename Label>
std::vector<std::string> Chosen(Label label) {
    std::vector<std::string> out;
    for (Row* row : Scene::FindObjectsOfType<Row>())
        if (Drawn(row->gameObject()->template GetComponent<Image>()) == ChosenTint::kChosen) out.push_back(label(*row));
    return out;
}

// The canvas menu marks the chosen level, preset and character, and the
// page before the world names what will be played.
TEST_F(MenuWalkTest, TheCanvasMenuShowsWhatIsChosen) {
    ASSERT_TRUE(Level::LoadNow("mainmenu"));
    Frame::Steps(2);
    const auto levelName = [](GUILevelPresetSelector& row) { return row.Level->LevelName; };
    ASSERT_TRUE(UiProbe::Click("Choose Level"));
    EXPECT_EQ(Chosen<GUILevelPresetSelector>(levelName), std::vector<std::string>{"Sandbox"}) << "the level the menu starts";
    ASSERT_TRUE(UiProbe::Click("Death Match"));
    ASSERT_TRUE(UiProbe::Click("Choose Level"));
    EXPECT_EQ(Chosen<GUILevelPresetSelector>(levelName), std::vector<std::string>{"Death Match"});
    ASSERT_TRUE(UiProbe::Click("Back"));

    ASSERT_TRUE(UiProbe::Click("Single Player"));
    auto* creator = Scene::FindObjectOfType<CharacterCreatorCanvas>();
    ASSERT_NE(creator, nullptr);
    const auto presets = [&] {
        std::vector<int> chosen;
        for (size_t i = 0; i < creator->PresetButtons.size(); ++i)
            if (Drawn(creator->PresetButtons[i].get()) == ChosenTint::kChosen) chosen.push_back(static_cast<int>(i));
        return chosen;
    };
    Frame::Step();
    ASSERT_EQ(creator->PresetButtons.size(), 5u);
    EXPECT_EQ(presets(), std::vector<int>{0}) << "a character is made as a policeman until another preset is picked";
    Create("Farmer", "Ann");
    for (InputField* field : Scene::FindObjectsOfType<InputField>())
        if (field->textComponent == creator->NameField) {
            EXPECT_EQ(field->text, "") << "the next name starts afresh";
        }
    Create("Doctor", "Bob");
    EXPECT_EQ(presets(), std::vector<int>{4});
    const auto characterName = [](CharacterBadge& row) { return row.CharacterData.PlayerName; };
    EXPECT_EQ(Chosen<CharacterBadge>(characterName).size(), 1u) << "one character is always preselected";

    // Bob's row is the second: play it.
    const CharacterBadge* bob = nullptr;
    for (CharacterBadge* row : Scene::FindObjectsOfType<CharacterBadge>())
        if (row->CharacterData.PlayerName == "Bob") bob = row;
    ASSERT_NE(bob, nullptr);
    const Rect play = bob->gameObject()->transform()->Find("Play")->gameObject()->GetComponent<RectTransform>()->ScreenRect();
    ScriptedInput::MoveTo(play.center());
    ScriptedInput::Press(0);
    ScriptedInput::Release(0, 1);
    Frame::Steps(3);
    const std::vector<std::string> texts = UiProbe::Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Level: Death Match   Character: Bob (Doctor)"), texts.end())
        << ::testing::PrintToString(texts);
    ASSERT_TRUE(UiProbe::Click("Back"));
    Frame::Step();
    EXPECT_EQ(Chosen<CharacterBadge>(characterName), std::vector<std::string>{"Bob"}) << "the character just played";
}

// A host's world shows the network status line the menus' game manager
// draws, and the frame rate beside it, not over it.
TEST_F(MenuWalkTest, AHostsWorldKeepsItsStatusLineAndFrameRateApart) {
    ASSERT_TRUE(Level::LoadNow("mainmenu"));
    Frame::Steps(2);
    Dravik::gameServer->LanOnly = true;
    Dravik::gameServer->Port = 0;
    ASSERT_TRUE(UiProbe::Click("Host Game"));
    Create(nullptr, "Ann");
    ASSERT_TRUE(UiProbe::Click("Play"));
    ASSERT_TRUE(UiProbe::Click("Enter world"));
    Frame::Steps(30);
    ASSERT_EQ(Level::loadedLevelName(), "sandbox");
    const GuiRecord* status = nullptr;
    const GuiRecord* rate = nullptr;
    for (const GuiRecord& r : GUI::Records()) {
        if (r.text.starts_with("True - Local game  Server : ")) status = &r;
        if (r.text.ends_with(" fps")) rate = &r;
    }
    ASSERT_NE(status, nullptr);
    ASSERT_NE(rate, nullptr);
    EXPECT_FALSE(status->rect.Overlaps(rate->rect));
}

// The same walk through the immediate-mode menu, hosting for the local network.
TEST_F(MenuWalkTest, WalkTheImmediateMenuIntoTheWorld) {
    ASSERT_TRUE(Level::LoadNow("classicmenu"));
    Frame::Steps(2);
    Dravik::gameServer->Port = 0;
    // Each screen slides in; a click waits until it stands still.
    const auto click = [](const char* label) {
        Frame::Steps(60);
        return UiProbe::Click(label);
    };
    ASSERT_TRUE(click("Dorire Zedu"));
    ASSERT_TRUE(click("Sandbox"));
    ASSERT_TRUE(click("Network"));
    ASSERT_TRUE(click("Host Game"));
    ASSERT_TRUE(click("Local Game"));
    ASSERT_TRUE(click("Host Local Game"));
    // Hosting, the game manager's status line holds the top left; the menu's controls stay below it.
    Frame::Steps(60);
    const Rect statusLine{0.f, 0.f, 800.f, 20.f};
    for (const GuiRecord& r : GUI::Records()) {
        if (r.text.starts_with("False - Local game  Server : ")) continue;
        EXPECT_FALSE(r.rect.Overlaps(statusLine)) << "'" << r.text << "' under the status line";
    }
    ASSERT_TRUE(click("Farmer"));
    // Each preset's button carries its picture.
    const auto* creator = Scene::FindObjectOfType<CharacterCreator>();
    ASSERT_NE(creator, nullptr);
    ASSERT_EQ(creator->CharactersIcon.size(), 5u);
    for (const TexturePtr& icon : creator->CharactersIcon) EXPECT_TRUE(icon);
    Dravik::gameManager->UserName = "Ann";
    ASSERT_TRUE(click("Create"));
    ASSERT_TRUE(click("Ann")) << "the new character's row";
    Frame::Steps(60);
    ASSERT_TRUE(UiProbe::Click("Enter world"));
    Frame::Steps(4);
    EXPECT_EQ(Level::loadedLevelName(), "sandbox");
    ASSERT_TRUE(Dravik::playerManager->playingCharacter);
    EXPECT_EQ(Dravik::playerManager->playingCharacter->gameObject()->name, "player_farmer");
    EXPECT_EQ(PlayerPrefs::GetString("StartScene"), "sandbox");
    EXPECT_EQ(Dravik::gameManager->StatusText().find("True - Local game"), 0u);
}

}  // namespace
}  // namespace dravik::testing
