// The menus: the panel navigator's memory of where a page was opened from,
// the level and host lists' layout, the port field, the chosen level, the
// links, the in-game menu and the fade.
#include "building/mouse_lock.h"
#include "characters/character_system.h"
#include "engine/core/frame.h"
#include "engine/core/level.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/input/key_code.h"
#include "engine/input/scripted_input.h"
#include "engine/render/screen.h"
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
#include "tests/game/flow_content.h"

namespace dravik::testing {
namespace {

// Exercises the menu components in a single process, either on objects a test builds itself or on
// a loaded menu level, and checks the state and the drawn records that result. Panel navigation,
// list stacking, the port field, links, the game menu and the fade are called directly or by key.
// The layout test instead clicks through the main menu, redraws a list, lets a frame pass and
// measures the canvas records. Level and host list tests go through the shared managers in Dravik,
// so they load a level first, and a manager left over from one menu is destroyed before the next
// menu loads.
class MenuTest : public FlowTest {
protected:
    // The page starts inactive, so a later activeSelf() of true shows that the navigator opened
    // it. It must be in Pages for the lookups by name to find it.
    PanelInstance* Page(PanelsManager& m, const char* name) {
        PanelInstance* p = GameObject::Create(name)->AddComponent<PanelInstance>();
        p->gameObject()->SetActive(false);
        m.Pages.push_back(p);
        return p;
    }
};

// Opening C, A, B and then going back twice must give A, then C. If going back to A recorded B as
// the page before it, the second step would return to B.
TEST_F(MenuTest, PanelsRememberWhereTheyWereOpenedFrom) {
    auto& menu = *GameObject::Create("menu")->AddComponent<PanelsManager>();
    PanelInstance* a = Page(menu, "A");
    PanelInstance* b = Page(menu, "B");
    PanelInstance* c = Page(menu, "C");
    menu.OpenPanel(c);
    menu.OpenPanel(a);
    menu.OpenPanel(b);
    EXPECT_TRUE(b->gameObject()->activeSelf());
    EXPECT_FALSE(a->gameObject()->activeSelf()) << "a page without an animator goes at once";
    menu.OpenPreviousPanel();
    EXPECT_EQ(menu.currentPanel.get(), a);
    EXPECT_TRUE(a->gameObject()->activeSelf());
    menu.OpenPreviousPanel();
    EXPECT_EQ(menu.currentPanel.get(), c) << "A's own way back";
    EXPECT_TRUE(menu.IsPanelOpened("C"));
    // The result tells whether the page is open afterwards: false for the open C, which closes,
    // true for the closed B, and false for a name no page has.
    EXPECT_FALSE(menu.TogglePanelByName("C")) << "the open page closes";
    EXPECT_FALSE(menu.IsPanelOpened("C"));
    EXPECT_TRUE(menu.TogglePanelByName("B"));
    EXPECT_FALSE(menu.TogglePanelByName("nowhere"));
    // An unknown name leaves the current page alone, so B, opened by the toggle above, stays
    // current.
    menu.OpenPanelByName("nowhere");
    EXPECT_EQ(menu.currentPanel.get(), b);
}

TEST_F(MenuTest, ListsStackTheirRows) {
    ASSERT_TRUE(Level::LoadNow("flow_menu"));
    GameObject::Create("scenes")->AddComponent<SceneManager>();
    Frame::Step();
    ASSERT_TRUE(Dravik::sceneManager);
    // The sums below rest on these row heights, so they are set before either list is drawn from
    // its template.
    Templates::Find("level_row")->GetComponent<RectTransform>()->sizeDelta.y = 40.f;
    Templates::Find("game_room_row")->GetComponent<RectTransform>()->sizeDelta.y = 40.f;

    GameObject* levelList = GameObject::Create("levels");
    auto* levelRect = levelList->AddComponent<RectTransform>();
    auto* levels = GameObject::Create("loader")->AddComponent<GUILevelPresetsLoader>();
    levels->LevelPrefab = Templates::Find("level_row");
    levels->Canvas = levelRect;
    levels->Draw();
    ASSERT_EQ(levelList->transform()->children().size(), 3u);
    // Level rows sit 45 apart, their height of 40 and a gap of 5: three rows make 3 * 45 = 135,
    // and the third starts at -2 * 45 = -90.
    EXPECT_FLOAT_EQ(levelRect->sizeDelta.y, 135.f);
    EXPECT_EQ(levelList->transform()->children()[2]->gameObject()->GetComponent<RectTransform>()->anchoredPosition,
              glm::vec2(5.f, -90.f));

    GameObject* roomList = GameObject::Create("rooms");
    auto* roomRect = roomList->AddComponent<RectTransform>();
    auto* rooms = GameObject::Create("room loader")->AddComponent<GUIGameRoomLoader>();
    rooms->GameRoomPrefab = Templates::Find("game_room_row");
    rooms->Canvas = roomRect;
    // The overlong record goes in the middle of the list, so the record after it shows whether a
    // skipped one leaves a gap.
    HostData tooLong;
    tooLong.gameName = std::string(129, 'x');
    Dravik::gameManager->gameList = std::vector<HostData>{
        {"DK_coop", "World a  Desktop", "", {"10.0.0.1", "127.0.0.1"}, 25000},
        {"DK_coop", "World <b>b</b>  Desktop", "", {"10.0.0.2"}, 25001},
        tooLong,
        {"DK_coop", "World c  Dedicated", "", {"10.0.0.3"}, 25002}};
    rooms->Draw();
    ASSERT_EQ(roomList->transform()->children().size(), 3u) << "a record over the master's caps is not shown";
    // Room rows stack without a gap: 3 * 40 = 120. The third row starts at -2 * 40 = -80 although
    // its record is the fourth in the list.
    EXPECT_FLOAT_EQ(roomRect->sizeDelta.y, 120.f);
    auto* third = roomList->transform()->children()[2]->gameObject();
    EXPECT_EQ(third->GetComponent<RectTransform>()->anchoredPosition, glm::vec2(5.f, -80.f));
    const Text* first = roomList->transform()->children()[0]->gameObject()->GetComponent<GUIGameRoom>()->RoomName.get();
    EXPECT_EQ(first->text, "World a  Desktop 10.0.0.1, 127.0.0.1") << "each address readable on its own";
    EXPECT_FALSE(roomList->transform()->children()[1]->gameObject()->GetComponent<GUIGameRoom>()->RoomName->richText)
        << "a host's name is drawn as it is, never as markup";
}

// What a list panel shows of itself: its title, its buttons, and the part of
// each row (the background of an object carrying Row) left in view.
struct PanelLayout {
    Rect title;
    std::vector<Rect> buttons;
    std::vector<Rect> rows;
};

// Reads the records of what was drawn, so a list changed by Draw() needs a frame before it is
// measured. If several records carry the title's text the last one counts, while each record
// matching a button label is kept.
template <typename Row>
PanelLayout LayoutOf(const char* title, std::initializer_list<const char*> buttons) {
    PanelLayout out;
    for (const CanvasRecord& r : CanvasRenderer::Records()) {
        if (r.text == title) out.title = r.rect;
        for (const char* b : buttons)
            if (r.text == b) out.buttons.push_back(r.rect);
        // A row scrolled out of view has an empty intersection with its clip and is left out; one
        // cut by the edge counts with its visible part alone.
        const Rect seen = r.rect.Intersect(r.clip);
        if (r.graphic->gameObject()->GetComponent<Row>() && seen.width > 0.f && seen.height > 0.f)
            out.rows.push_back(seen);
    }
    return out;
}

// With no rows in the layout just the title is checked, so the test looks separately at which rows
// are in view.
void ExpectClear(const PanelLayout& layout) {
    EXPECT_GT(layout.title.height, 0.f) << "the title is drawn";
    for (const Rect& row : layout.rows) {
        EXPECT_FALSE(row.Overlaps(layout.title)) << "a row over the title at y " << row.y;
        for (const Rect& b : layout.buttons) EXPECT_FALSE(row.Overlaps(b)) << "a row over a button at y " << row.y;
    }
}

TEST_F(MenuTest, ListsStayBetweenTheirTitleAndTheirButtons) {
    for (const glm::ivec2 size : {glm::ivec2(1280, 720), glm::ivec2(1024, 600)}) {
        SCOPED_TRACE(size.y);
        // The size is set before the level loads, so the menu is laid out for it from its first
        // frame.
        Screen::SetResolution(size.x, size.y);
        ASSERT_TRUE(Level::LoadNow("mainmenu"));
        Frame::Steps(2);
        ASSERT_TRUE(UiProbe::Click("Choose Level"));
        const PanelLayout levels = LayoutOf<GUILevelPresetSelector>("Level", {"Back"});
        EXPECT_EQ(levels.rows.size(), 3u);
        ExpectClear(levels);
        ASSERT_TRUE(UiProbe::Click("Back"));

        // More hosts than the panel has room for: the list scrolls, under its title, above its buttons.
        ASSERT_TRUE(UiProbe::Click("Join Game"));
        std::vector<HostData> hosts;
        // The number in each name makes the last host's row recognisable by its text once the list
        // has scrolled.
        for (int i = 0; i < 20; ++i) hosts.push_back({"DK_coop", "World " + std::to_string(i), "", {"10.0.0.1"}, 25000});
        Dravik::gameManager->gameList = hosts;
        Scene::FindObjectOfType<GUIGameRoomLoader>()->Draw();
        Frame::Step();
        const PanelLayout lobby = LayoutOf<GUIGameRoom>("Games", {"Refresh", "Back"});
        ExpectClear(lobby);
        EXPECT_GE(lobby.rows.size(), 8u) << "the first rows are in view";
        EXPECT_LT(lobby.rows.size(), 20u) << "the rest wait below, out of view";
        // The wheel over the list brings the last host into view, still clear of title and buttons.
        Rect view;
        // The object with the ScrollRect gives the area the pointer must be over for the wheel to
        // reach the list.
        for (const CanvasRecord& r : CanvasRenderer::Records())
            if (r.graphic->gameObject()->GetComponent<ScrollRect>()) view = r.rect;
        ASSERT_GT(view.height, 0.f) << "the list's view is drawn";
        // Records measure y from the top and the pointer from the bottom, hence the flip: a centre
        // at 300 on a 720 high screen becomes 420. The pointer is placed here because the wheel
        // event below sets no position of its own.
        ScriptedInput::MoveTo({view.x + 3.f, static_cast<float>(size.y) - view.center().y});
        InputEvent wheel;
        wheel.type = InputEventType::Scroll;
        wheel.delta = {0.f, -100.f};
        ScriptedInput::Queue(wheel, 1);
        Frame::Steps(3);
        ExpectClear(LayoutOf<GUIGameRoom>("Games", {"Refresh", "Back"}));
        bool lastInView = false;
        // The label must be visible at its full height: one 20 high with 12 left inside its clip
        // does not count.
        for (const CanvasRecord& r : CanvasRenderer::Records())
            if (r.text == "World 19 10.0.0.1") lastInView = r.rect.Intersect(r.clip).height >= r.rect.height;
        EXPECT_TRUE(lastInView);
        // The next pass loads the menu again, which brings its own manager; the twenty hosts go
        // with this one.
        Scene::DestroyImmediate(Dravik::gameManager->gameObject());
    }
    // The resolution is shared state that outlasts the loop, so the first size is put back.
    Screen::SetResolution(1280, 720);
}

TEST_F(MenuTest, PortFieldsTakeOnlyPorts) {
    ASSERT_TRUE(Level::LoadNow("flow_menu"));
    Frame::Step();
    auto* info = GameObject::Create("info")->AddComponent<ConnectionInfo>();
    GameServer& server = *Dravik::gameServer.get();
    struct Case { const char* text; int port; };
    // The cases run in order on one server, and a refused text keeps the port from before. So
    // "abc", "70000", "0" and "-5" still show 26000, while the empty text and "12a" show the 1 set
    // just ahead of them. 65535 and 1 are the accepted ends of the range.
    const Case cases[] = {{"26000", 26000}, {"abc", 26000}, {"70000", 26000}, {"0", 26000}, {"-5", 26000},
                          {"65535", 65535}, {"1", 1}, {"", 1}, {"12a", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        info->SetPort(c.text);
        EXPECT_EQ(server.Port, c.port);
    }
}

// Both the menu scene and the game manager are replaced between the choice and the second look, so
// the choice has to be kept somewhere that outlives them.
TEST_F(MenuTest, TheChosenLevelIsTheNextStartsDefault) {
    ASSERT_TRUE(Level::LoadNow("mainmenu"));
    Frame::Step();
    auto* menu = Scene::FindObjectOfType<MainMenuManager>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->SceneStart, "sandbox");
    menu->LevelSelected("training");
    // As a quit does: the menu scene brings its own manager.
    Scene::DestroyImmediate(Dravik::gameManager->gameObject());
    ASSERT_TRUE(Level::LoadNow("mainmenu"));
    Frame::Step();
    // The menu is looked up afresh, because the earlier pointer belongs to the scene that was
    // replaced.
    EXPECT_EQ(Scene::FindObjectOfType<MainMenuManager>()->SceneStart, "training");
}

TEST_F(MenuTest, LinksOpenOnlyWebAddresses) {
    ::setenv("DRAVIK_NO_BROWSER", "1", 1);
    EXPECT_FALSE(MenuManager::OpenLink(""));
    EXPECT_FALSE(MenuManager::OpenLink("file:///etc/passwd"));
    EXPECT_FALSE(MenuManager::OpenLink("javascript:alert(1)"));
    EXPECT_TRUE(MenuManager::OpenLink("https://example.org/dravik"));
    ::unsetenv("DRAVIK_NO_BROWSER");
}

TEST_F(MenuTest, EscapeOpensAndClosesTheGameMenu) {
    auto* menu = GameObject::Create("menu")->AddComponent<GameMenu>();
    // The lock starts out on, so finding it off after the first Escape, and on again after the
    // second, shows that the menu changed it both times.
    MouseLock::MouseLocked = true;
    UiProbe::Key(KeyCode::Escape);
    EXPECT_TRUE(menu->Toggle);
    EXPECT_FALSE(MouseLock::MouseLocked) << "the cursor is free while the menu is open";
    EXPECT_NE(UiProbe::Find("Resume"), nullptr);
    UiProbe::Key(KeyCode::Escape);
    EXPECT_FALSE(menu->Toggle);
    EXPECT_TRUE(MouseLock::MouseLocked);
}

// Each step of 0.1 at speed 2 covers 0.1 * 2 = 0.2 of the distance left to the target 0, so 0.8 of
// the alpha remains: from 1 it would go 0.8, 0.64, 0.512. The steps shrink, and the alpha nears 0
// without reaching it in these ten frames.
TEST_F(MenuTest, AFadeBlendsOut) {
    auto* fade = GameObject::Create("fade")->AddComponent<FadeComponent>();
    Frame::Step(0.1);  // it starts where it stands
    fade->Fade(1.f, 0.f, 2.f);
    float before = fade->Alpha;
    for (int i = 0; i < 10; ++i) {
        Frame::Step(0.1);
        EXPECT_NEAR(fade->Alpha, before * 0.8f, 1e-4f);
        // Comparing with the previous frame, not the start, keeps rounding from adding up over the
        // loop.
        before = fade->Alpha;
    }
}

}  // namespace
}  // namespace dravik::testing
