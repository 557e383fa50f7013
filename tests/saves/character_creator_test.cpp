// tests/saves/character_creator_test.cpp
//
// Choosing and making characters: the selection rule, both front ends
// walked the way a player walks them (labels clicked through scripted
// input, the canvas rows as built objects), and the stored roster position.
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/input/scripted_input.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/render/texture.h"
#include "engine/storage/player_prefs.h"
#include "engine/ui/canvas.h"
#include "engine/ui/font.h"
#include "engine/ui/gui.h"
#include "engine/ui/ui_probe.h"
#include "saves/character_creator.h"
#include "saves/character_creator_canvas.h"
#include "saves/character_manager.h"
#include "tests/saves/save_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace dravik::testing {
namespace {

// Stands in for the immediate-mode menu: draws the creator's screen.
class CreatorMenu : public Component {
    DRAVIK_COMPONENT(CreatorMenu, Component)
public:
    // Set from outside after the component is added, so OnGUI tests it first: a menu with no
    // creator draws nothing.
    Ref<CharacterCreator> creator;
    void OnGUI() override {
        if (creator) creator->DrawCharacterCreator();
    }
};

}  // namespace
}  // namespace dravik::testing

namespace dravik {
// The type is named from namespace dravik. That works although the class sits in an unnamed
// namespace, because members of an unnamed namespace are visible in the one around it, here
// testing.
DRAVIK_TYPE(testing::CreatorMenu)
}

namespace dravik::testing {
namespace {

// The name is what tells these textures apart. Tests compare it with kPresetNames, and all of them
// share the same tiny size.
TexturePtr Icon(const std::string& name) {
    auto t = std::make_shared<Texture2D>(2, 2);
    t->name = name;
    return t;
}

class CreatorTest : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        std::string error;
        // A failed ASSERT leaves SetUp at once, and gtest then skips the test body, so no test
        // walks the screens without a font.
        ASSERT_TRUE(Font::LoadDefaults(error)) << error;
        Screen::SetResolution(1280, 720);
        Input::Install();
        ScriptedInput::Install();
        RenderSystem::Install();
        GUI::Install();
        // Input and GUI state is reached through static calls, so it is cleared here as well as in
        // TearDown. A click or key left by an earlier test would otherwise reach this one's first
        // frame.
        ScriptedInput::Clear();
        Input::Reset();
        GUI::Reset();
        GameObject* manager = GameObject::Create("Manager");
        save = manager->AddComponent<PlayerSave>();
        characters = manager->AddComponent<CharacterManager>();
        // Presets follow the order of kPresetNames, so preset i carries the icon named
        // kPresetNames[i]. The expectations on indices and picture names rest on this.
        for (const char* name : CharacterCreator::kPresetNames) characters->CharacterPresets.push_back({nullptr, Icon(name)});
        // Opening a panel only records its name, in order, so a test can check both which panels
        // were asked for and how many. The lambda holds this fixture and must not be called after
        // it is gone.
        SaveLinks::OpenPanel = [this](std::string_view panel) { panels.emplace_back(panel); };
        userID = "U";
    }
    void TearDown() override {
        ScriptedInput::Clear();
        Input::Reset();
        GUI::Reset();
        SaveTest::TearDown();
    }
    // The creator and a menu that draws it; it starts in the next frame.
    CharacterCreator* MakeCreator() {
        GameObject* menu = GameObject::Create("Menu");
        auto* creator = menu->AddComponent<CharacterCreator>();
        // The creator gets its own list of icons, parallel to the manager's presets, so one index
        // picks the same picture in both.
        for (const auto& p : characters->CharacterPresets) creator->CharactersIcon.push_back(p.Icon);
        creator->CharacterBase.resize(5);
        menu->AddComponent<CreatorMenu>()->creator = creator;
        Frame::Step();
        return creator;
    }
    // Lets the controls slide in after a change of screen.
    static void Settle() {
        for (int i = 0; i < 60; ++i) Frame::Step();
    }
    static bool Shows(std::string_view text) { return UiProbe::Find(text) != nullptr; }
    // Writes straight to the stored roster without going through a screen or selecting the
    // character. The preset is stored as given, so 9 stays 9 until something draws or selects it.
    // EXPECT is used because ASSERT cannot return from a function that yields a value.
    std::string Make(const std::string& name, int preset) {
        const CreateResult r = PlayerSave::CreateCharacter({name, "", preset});
        EXPECT_TRUE(r.IsSuccess);
        return r.CharacterKey;
    }

    PlayerSave* save = nullptr;
    CharacterManager* characters = nullptr;
    std::vector<std::string> panels;
};

TEST_F(CreatorTest, TheSelectionRuleClampsThePresetAndNamesTheGameManagersCharacter) {
    const struct {
        // With five presets the valid range is 0 to 4: 9 and 5 both come down to 4, -3 comes up to
        // 0, and 2 passes unchanged.
        int stored, preset;
    } cases[] = {{2, 2}, {9, 4}, {5, 4}, {-3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        characters->SetupCharacter({"Ana", "K1", c.stored});
        EXPECT_EQ(characters->CharacterIndex, c.preset);
        // IconOf works from the character it is handed, so it has to clamp the raw stored index by
        // itself; 9 must give the icon of preset 4.
        EXPECT_EQ(characters->IconOf({"Ana", "K1", c.stored})->name, CharacterCreator::kPresetNames[c.preset]);
        EXPECT_EQ(userName, "Ana");
        EXPECT_EQ(characterKey, "K1");
    }
    // Without presets only the selection itself is kept.
    characters->CharacterPresets.clear();
    // An empty preset list gives no range to clamp to, so 9 is kept as it is. The game manager's
    // name is not touched either and still holds "Ana" from the loop above.
    characters->SetupCharacter({"Bo", "K2", 9});
    EXPECT_EQ(characters->CharacterIndex, 9);
    EXPECT_EQ(characters->SelectedCharacter.CharacterKey, "K2");
    EXPECT_EQ(userName, "Ana");
    EXPECT_EQ(characters->IconOf({"Bo", "K2", 9}), nullptr);
}

TEST_F(CreatorTest, CreatingNeedsANameAGameManagerAndASaveStore) {
    // The preset is picked first and the name comes later. The two refused names below must leave
    // the pick alone, since the roster entry made by the third try is expected to carry 3.
    characters->SelectCreateCharacter(3);
    EXPECT_FALSE(characters->CreateCharacter(""));
    EXPECT_FALSE(characters->CreateCharacter("A^B"));
    ASSERT_TRUE(characters->CreateCharacter("Cy"));
    EXPECT_EQ(userName, "Cy");
    const auto roster = PlayerSave::LoadAllCharacters();
    ASSERT_EQ(roster.size(), 1u);
    EXPECT_EQ(roster[0].CharacterIndex, 3);
    // Creating also selects: the game manager's key is already that of the new roster entry, with
    // no separate choice.
    EXPECT_EQ(characterKey, roster[0].CharacterKey);

    // With the link empty both ways of creating fail before anything is stored, which the
    // unchanged roster size confirms.
    SaveLinks::GameManager = {};
    EXPECT_FALSE(characters->CreateCharacter("Di"));
    EXPECT_FALSE(characters->SaveNewCharacter("Di").IsSuccess);
    EXPECT_EQ(PlayerSave::LoadAllCharacters().size(), 1u);
}

// State follows the screens: 1 is the choice of appearance, 2 the name field, 3 the list of
// characters, and 0 the screen that shows the chosen one. Settle runs between clicks so that the
// controls of the new screen are in place before the next label is looked up.
TEST_F(CreatorTest, ImmediateModeWalkFromAnEmptyRosterToAChosenCharacter) {
    CharacterCreator* creator = MakeCreator();
    creator->OpenCharacter();
    Settle();
    // Nothing to go back to: straight to the appearances, with no "Cancel".
    EXPECT_EQ(creator->State, 1);
    EXPECT_FALSE(Shows("Cancel"));
    for (const char* name : CharacterCreator::kPresetNames) EXPECT_TRUE(Shows(name)) << name;

    ASSERT_TRUE(UiProbe::Click("Farmer"));
    EXPECT_EQ(creator->State, 2);
    EXPECT_EQ(creator->characterCreate.CharacterIndex, 1);
    Settle();
    // The field edits the game manager's name as it is typed.
    userName = "A";
    // The field is found by the text it shows, so a frame must draw the new "A" before the click
    // can find it. The click gives it the focus, and typing "na" then appends to make "Ana".
    Frame::Step();
    ASSERT_TRUE(UiProbe::Click("A"));
    UiProbe::Type("na");
    EXPECT_EQ(userName, "Ana");
    ASSERT_TRUE(UiProbe::Click("Create"));
    EXPECT_EQ(creator->State, 3);
    Settle();
    ASSERT_EQ(creator->Characters.size(), 1u);
    const std::string key = creator->Characters[0].CharacterKey;

    // The row itself chooses: the whole selection lands, and the position is kept.
    characterKey = "stale";
    // The key and the index are both set wrong beforehand, so finding the real key and preset 1
    // afterwards shows that the click wrote them. The name is already "Ana" from the typing.
    characters->CharacterIndex = 0;
    ASSERT_TRUE(UiProbe::Click("Ana"));
    EXPECT_EQ(creator->State, 0);
    EXPECT_EQ(userName, "Ana");
    EXPECT_EQ(characterKey, key);
    EXPECT_EQ(characters->CharacterIndex, 1);
    // The default of -1 separates a position that was never stored from the valid position 0.
    EXPECT_EQ(PlayerPrefs::GetInt(kIndexCreCharKey, -1), 0);
    Settle();
    EXPECT_TRUE(Shows("Ana"));
    EXPECT_TRUE(Shows("Characters"));
}

TEST_F(CreatorTest, ImmediateModeDeletingTakesTwoPressesAndNoCancels) {
    Make("Ana", 0);
    Make("Bo", 9);  // a preset past the five: drawn with the last picture
    CharacterCreator* creator = MakeCreator();
    creator->OpenCharacter();
    Settle();
    // With characters in the roster, opening does not jump to the appearances as it does for an
    // empty one; the list is one click further.
    ASSERT_TRUE(UiProbe::Click("Characters"));
    Settle();
    const auto textures = [] {
        std::vector<std::string> names;
        for (const auto& r : GUI::Records())
            if (r.kind == "Texture") names.push_back(r.text);
        return names;
    };
    EXPECT_NE(std::find(textures().begin(), textures().end(), std::string("Doctor")), textures().end())
        << ::testing::PrintToString(textures());

    // The front-most "X" is the last row's.
    ASSERT_TRUE(UiProbe::Click("X"));
    // indexDelete holds the list position awaiting an answer, here 1 for "Bo", and -1 when none
    // is. The first press only sets it; the roster stays at two entries until "Yes".
    EXPECT_EQ(creator->indexDelete, 1);
    ASSERT_TRUE(UiProbe::Click("No"));
    EXPECT_EQ(creator->indexDelete, -1);
    EXPECT_EQ(PlayerSave::LoadAllCharacters().size(), 2u);

    ASSERT_TRUE(UiProbe::Click("X"));
    ASSERT_TRUE(UiProbe::Click("Yes"));
    EXPECT_EQ(creator->State, 3);
    const auto left = PlayerSave::LoadAllCharacters();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].PlayerName, "Ana");
    // The stored roster and the creator's own copy are checked separately, since a list not
    // reloaded after the deletion would still offer the removed character.
    EXPECT_EQ(creator->Characters.size(), 1u);
}

TEST_F(CreatorTest, TheStoredRosterPositionIsClampedOnBothFrontEnds) {
    Make("Ana", 0);
    Make("Bo", 1);
    Make("Cy", 2);
    const struct {
        // Three characters give positions 0 to 2, so 7 falls back to the last, "Cy", and -2 to the
        // first, "Ana".
        int stored;
        const char* chosen;
    } cases[] = {{7, "Cy"}, {-2, "Ana"}, {1, "Bo"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        PlayerPrefs::SetInt(kIndexCreCharKey, c.stored);
        CharacterCreator* creator = MakeCreator();
        creator->OpenCharacter();
        EXPECT_EQ(creator->currentCharacter.PlayerName, c.chosen);
        EXPECT_EQ(userName, c.chosen);

        GameObject* list = GameObject::Create("List");
        auto* canvas = list->AddComponent<CharacterCreatorCanvas>();
        Frame::Step();  // Start reads the stored position
        // The creator has just set this same name. Clearing it makes the canvas set it by itself
        // for the check below to pass.
        userName.clear();
        // The routine runs far enough inside this call to make the selection, so the checks need
        // no frame in between.
        canvas->StartRoutine(canvas->LoadCharacters());
        EXPECT_EQ(characters->SelectedCharacter.PlayerName, c.chosen);
        EXPECT_EQ(userName, c.chosen);
        Scene::Destroy(creator->gameObject());
        Scene::Destroy(list);
        // Destroying takes effect in a later frame step. This one removes both front ends before
        // the next case builds new ones.
        Frame::Step();
    }
}

class CanvasCreatorTest : public CreatorTest {
protected:
    void SetUp() override {
        CreatorTest::SetUp();
        GameObject* root = GameObject::Create("Canvas");
        root->AddComponent<Canvas>();
        content = GameObject::Create("Content")->AddComponent<RectTransform>();
        content->gameObject()->transform()->SetParent(root->transform(), false);
        // The height starts at 0, so any height a test finds later was set by loading the list.
        content->sizeDelta = {420, 0};
        GameObject* row = Templates::Create("character_row");
        auto* shape = row->AddComponent<RectTransform>();
        shape->sizeDelta = {400, 100};
        row->transform()->SetLocalScale({1, 1, 1});
        badgeTemplate = row->AddComponent<CharacterBadge>();
        GameObject* picture = Templates::CreateChild(row, "Picture");
        badgeTemplate->GUIImage = picture->AddComponent<Image>();
        GameObject* name = Templates::CreateChild(row, "Name");
        badgeTemplate->GUIName = name->AddComponent<Text>();

        GameObject* panel = GameObject::Create("LoadCharacter");
        canvas = panel->AddComponent<CharacterCreatorCanvas>();
        canvas->Canvas = content;
        canvas->CharacterBadgePrefab = row;
        // Gives the components their start before a test loads the list, so the links above must
        // be set by this point.
        Frame::Step();
    }
    // A destroyed row stays a child until the next frame, so rows pending destruction are left
    // out, as are inactive ones. This lets a test count rows right after a reload or a deletion.
    std::vector<CharacterBadge*> Rows() const {
        std::vector<CharacterBadge*> rows;
        for (Transform* child : content->transform()->children())
            if (child->gameObject()->activeSelf() && !child->gameObject()->IsDestroyPending())
                rows.push_back(child->gameObject()->GetComponent<CharacterBadge>());
        return rows;
    }
    RectTransform* content = nullptr;
    CharacterBadge* badgeTemplate = nullptr;
    CharacterCreatorCanvas* canvas = nullptr;
};

TEST_F(CanvasCreatorTest, RowsStackUnderTheContentWithTheirPresetsPicture) {
    Make("Ana", 0);
    Make("Bo", 9);
    Make("Cy", 2);
    canvas->StartRoutine(canvas->LoadCharacters());
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto* shape = rows[i]->gameObject()->GetComponent<RectTransform>();
        // Each row is 100 high and followed by a gap of 5, so the rows start at 0, -105 and -210.
        // The three together give the content height of 315 checked below.
        EXPECT_EQ(shape->anchoredPosition, glm::vec2(5.f, -105.f * i));
        EXPECT_EQ(rows[i]->Index, i);
        EXPECT_EQ(rows[i]->CharacterCreatorS.get(), canvas);
        EXPECT_EQ(rows[i]->gameObject()->name, rows[i]->CharacterData.PlayerName);
        EXPECT_EQ(rows[i]->GUIName->text, rows[i]->CharacterData.PlayerName);
    }
    EXPECT_EQ(rows[1]->GUIImage->sprite->name, "Doctor");  // preset 9 of five
    EXPECT_EQ(content->sizeDelta, glm::vec2(420, 315));

    // Playing a row selects it and opens the enter-world panel.
    rows[2]->PlayThisCharacter();
    EXPECT_EQ(userName, "Cy");
    EXPECT_EQ(characters->CharacterIndex, 2);
    // A single entry also shows that loading the list opened no panel; only playing the row did.
    EXPECT_EQ(panels, std::vector<std::string>{"EnterWorld"});
}

TEST_F(CanvasCreatorTest, CreatingThenDeletingEveryRowLeavesAnEmptyList) {
    GameObject* field = GameObject::Create("NameText");
    canvas->NameField = field->AddComponent<Text>();
    canvas->NameField->text = "Ana";
    // The preset arrives as text and is turned into a number; the row built below must carry index
    // 3.
    canvas->SelectPreset("3");
    // The method is reached by its name as a string, so renaming it without this string would
    // break the call at run time and not at compile time.
    canvas->gameObject()->SendMessage("CreateFromNameField");
    EXPECT_EQ(panels, std::vector<std::string>{"LoadCharacter"});
    EXPECT_EQ(userName, "Ana");
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0]->CharacterData.CharacterIndex, 3);

    // A refused name changes nothing.
    canvas->NameField->text = "A^na";
    canvas->CreateFromNameField();
    EXPECT_EQ(panels.size(), 1u);
    EXPECT_EQ(PlayerSave::LoadAllCharacters().size(), 1u);

    // Deletion from a row updates the store, the rows and the content height within this call;
    // only the final removal of the row object waits for the frame step below.
    Rows()[0]->Delete();
    EXPECT_TRUE(PlayerSave::LoadAllCharacters().empty());
    EXPECT_TRUE(Rows().empty());  // no row left to play a deleted character from
    EXPECT_EQ(content->sizeDelta.y, 0.f);
    Frame::Step();
    EXPECT_EQ(content->transform()->childCount(), 0);
    EXPECT_EQ(Routines::Count(), 0u);  // the refresh ended instead of waiting
}

TEST_F(CanvasCreatorTest, TheRefresherReloadsWheneverItsPanelOpens) {
    GameObject* panel = GameObject::Create("ListPanel");
    // The panel is closed before the refresher is added, so its creator link is already set when
    // the panel first opens.
    panel->SetActive(false);
    panel->AddComponent<CharactersBadgesRefresher>()->characterCreator = canvas;
    Make("Ana", 0);
    panel->SetActive(true);
    EXPECT_EQ(Rows().size(), 1u);
    panel->SetActive(false);
    Make("Bo", 1);
    // "Bo" was made while the panel was closed, so reopening has to read the roster again. Two
    // rows and not three shows that the row from the first opening is replaced, not kept beside
    // the new ones.
    panel->SetActive(true);
    EXPECT_EQ(Rows().size(), 2u);
}

}  // namespace
}  // namespace dravik::testing
