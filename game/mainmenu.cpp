/*
 * Draws the whole menu anew on every GUI pass: the mode row, the page numbered by PageState and
 * the credit line. A pressed button changes PageState, and Update answers the change by restarting
 * the slide-in that the pages read from delta. The single player, hosting and joining paths meet
 * on the character page, where EnterWorld picks the way into the level from OfflineMode and the
 * network state. SceneStart is shared by the mode row, the host page's text field and EnterWorld,
 * so the last one to write it decides the level.
 */
#include "game/mainmenu.h"

#include "engine/core/application.h"
#include "engine/core/fields.h"
#include "engine/core/scene.h"
#include "engine/core/type_info.h"
#include "engine/input/input.h"
#include "engine/net/network.h"
#include "engine/render/render_fields.h"
#include "engine/render/screen.h"
#include "engine/storage/player_prefs.h"
#include "engine/ui/gui.h"
#include "building/mouse_lock.h"
#include "game/connection_panel.h"
#include "game/game_client.h"
#include "game/game_manager.h"
#include "game/game_server.h"
#include "game/menu_lists.h"
#include "registry/dravik.h"
#include "game/style_manager.h"
#include "saves/character_creator.h"

namespace dravik {

DRAVIK_TYPE(Mainmenu)

namespace {

constexpr float kButtonW = 260.f, kButtonH = 50.f;
constexpr float kStatusLineHeight = 20.f;  // one line of the 14-pixel status text
// Offsets below the middle of the screen, 60 apart, which leaves a gap of 10 between buttons 50
// high. The row passed to Row must be 0 to 3.
constexpr float kRows[] = {20.f, 80.f, 140.f, 200.f};

struct Mode {
    const char* label;
    const char* scene;
};
// DrawModes loops over exactly three entries, so a new mode needs its loop bound changed too. The
// scene names are compared with SceneStart letter for letter.
constexpr Mode kModes[] = {{"Dorire Zedu", "zombieland"}, {"Sandbox", "sandbox"}, {"Death Match", "training"}};

// Centres the button across the screen; a positive shift moves it down. On a 1280 by 720 screen,
// row 1 without shift lies at x 510 (640 - 130) and y 440 (360 + 80).
Rect Row(float w, float h, int row, float shift) {
    return {w / 2.f - kButtonW / 2.f, h / 2.f + kRows[row] + shift, kButtonW, kButtonH};
}

}  // namespace

void Mainmenu::Reflect(Reflector<Mainmenu>& r) {
    r.Field("LogoGame", &Mainmenu::LogoGame);
    r.Field("SceneStart", &Mainmenu::SceneStart);
    r.Field("Credit", &Mainmenu::Credit);
}

void Mainmenu::Start() {
    delta = 1.f;
    Application::targetFrameRate = 140;
    // These references may stay null when the object does not exist, so the pages test them before
    // each use.
    gameManage = Dravik::gameManager.get();
    characterCreate = Scene::FindObjectOfType<CharacterCreator>();
    // A stored start scene replaces the one set on the component; with none stored, the
    // component's value stays.
    const std::string start = PlayerPrefs::GetString("StartScene");
    if (!start.empty()) SceneStart = start;
    if (!skin && Dravik::styleManager) skin = Dravik::styleManager->GetSkin(0);
}

// Takes a tenth off delta per call (1, 0.9, 0.81, under 0.1 after 22 calls), so a slide lasts a
// number of frames rather than a fixed time. The reset comes after the decay, so the frame that
// notices a new page leaves delta at exactly 1.
void Mainmenu::Update() {
    delta += (0.f - delta) / 10.f;
    if (PageState != pageTemp) {
        delta = 1.f;
        pageTemp = PageState;
    }
}

void Mainmenu::OnGUI() {
    // Set on every pass, because the buttons need a free cursor; entering the world locks it again
    // when a character is created.
    MouseLock::MouseLocked = false;
    if (skin) GUI::skin = skin;
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    // The row's top is 10, or 30 while a status line is showing.
    DrawModes(10.f + StatusLine());
    switch (PageState) {
        case 0: DrawStart(w, h); break;
        case 1: DrawCharacter(w, h); break;
        case 2: DrawNetwork(w, h); break;
        case 3: DrawConnect(w, h); break;
        case 4: DrawHostList(w, h); break;
        case 5: DrawHost(w, h, false); break;
        case 6: DrawHost(w, h, true); break;
        case 7: DrawHostType(w, h); break;
        // An unknown page number draws no page on this pass and falls back to the start page on
        // the next.
        default: PageState = 0; break;
    }
    // Works on a copy, so the size, colour and alignment set here do not reach other labels drawn
    // with the skin.
    GUIStyle credit = GUI::CurrentSkin().label;
    credit.fontSize = 14;
    credit.normal.textColor = glm::vec4(1.f);
    credit.alignment = TextAnchor::MiddleCenter;
    GUI::Label({0.f, h - 50.f, w, 30.f}, Credit, &credit);
}

float Mainmenu::StatusLine() const {
    return gameManage && !gameManage->StatusText().empty() ? kStatusLineHeight : 0.f;
}

void Mainmenu::DrawModes(float top) {
    for (int i = 0; i < 3; ++i) {
        const Rect r{10.f + 160.f * static_cast<float>(i), top, 150.f, 30.f};
        // The chosen mode is a plain box and cannot be pressed. When the host page's text field
        // holds a name that matches no mode, all three are drawn as buttons.
        if (SceneStart == kModes[i].scene) GUI::Box(r, kModes[i].label);
        else if (GUI::Button(r, kModes[i].label)) SceneStart = kModes[i].scene;
    }
}

// Draws the texture at half its size, centred 200 pixels above the middle of the screen; lift
// raises it further. A 512 by 256 logo takes 256 by 128 pixels.
void Mainmenu::DrawLogo(float w, float h, float lift) {
    if (!LogoGame) return;
    const float lw = static_cast<float>(LogoGame->width()) / 2.f, lh = static_cast<float>(LogoGame->height()) / 2.f;
    GUI::DrawTexture({w / 2.f - lw / 2.f, h / 2.f - 200.f - lh / 2.f - lift, lw, lh}, LogoGame);
}

void Mainmenu::OpenCreator() {
    if (characterCreate) characterCreate->OpenCharacter();
}

void Mainmenu::DrawStart(float w, float h) {
    // Buttons start 100 pixels above their place and the logo 300 above, and both sink as delta
    // nears 0.
    const float lift = 100.f * delta;
    DrawLogo(w, h, 300.f * delta);
    if (GUI::Button(Row(w, h, 0, -lift), "Single Player")) {
        if (gameManage) {
            // OfflineMode must be settled here, before the character page, since EnterWorld later
            // chooses its path from it; the Network button sets the opposite.
            gameManage->OfflineMode = true;
            OpenCreator();
        }
        PageState = 1;
    }
    if (GUI::Button(Row(w, h, 1, -lift), "Network")) {
        if (gameManage) gameManage->OfflineMode = false;
        PageState = 2;
    }
    if (GUI::Button(Row(w, h, 2, -lift), "Exit")) Application::Quit();
}

// The character is set before any of the three ways in. OfflineMode is tested first, so single
// player wins even over a running server. Only the first two ways pass SceneStart: a joining
// client names no level.
void Mainmenu::EnterWorld() {
    if (!gameManage) return;
    if (characterCreate) characterCreate->SetCharacter();
    if (gameManage->OfflineMode) gameManage->StartSinglePlayerGame(SceneStart);
    // A device already hosting enters its own level, as the canvas menu does.
    else if (Network::isServer()) gameManage->StartGame(SceneStart);
    else gameManage->StartMultiplayerGame();
}

void Mainmenu::DrawCharacter(float w, float h) {
    if (GUI::Button({10.f - 300.f * delta, 50.f + StatusLine(), 150.f, 40.f}, "Back")) {
        PageState = 0;
        // Hosting starts before this page is shown, so leaving it must also end a server that is
        // already up.
        if (Dravik::gameServer) Dravik::gameServer->KillServer();
    }
    const bool connecting = Dravik::gameClient && Dravik::gameClient->isConnecting;
    // While a connection is being made, only Back and this message are drawn; the early return
    // keeps the creator and the enter button out of reach.
    if (connecting) {
        const Rect box{w / 2.f - kButtonW / 2.f, h / 2.f - kButtonH / 2.f, kButtonW, kButtonH};
        GUI::Box(box, "");
        GUIStyle centred = GUI::CurrentSkin().label;
        centred.alignment = TextAnchor::MiddleCenter;
        GUI::Label(box, "Connecting to server..", &centred);
        return;
    }
    if (characterCreate) characterCreate->DrawCharacterCreator();
    // The creator must be in state 0 before the world can be entered; without a creator the button
    // is offered at once.
    if ((!characterCreate || characterCreate->State == 0) && GUI::Button(Row(w, h, 2, 0.f), "Enter world")) EnterWorld();
}

void Mainmenu::DrawNetwork(float w, float h) {
    const float drop = 50.f * delta;
    DrawLogo(w, h, 0.f);
    if (GUI::Button(Row(w, h, 0, drop), "Host Game")) PageState = 7;
    if (GUI::Button(Row(w, h, 1, drop), "Find Game")) {
        PageState = 4;
        // The refresh starts along with the page change, so the list is already being fetched when
        // it is first shown.
        if (gameManage) gameManage->Refresh();
    }
    if (GUI::Button(Row(w, h, 2, drop), "Connect IP")) PageState = 3;
    if (GUI::Button(Row(w, h, 3, drop), "Back")) PageState = 0;
}

// The number is edited as text of at most 5 characters and stored only when ParsePort gives a
// positive value. Rejected text is dropped, and the next pass shows the last accepted port again.
void Mainmenu::PortField(float x, float y) {
    if (!Dravik::gameServer) return;
    GUI::Label({x, y, 100.f, 30.f}, "Port");
    const std::string text = GUI::TextField({x + 100.f, y, 160.f, 30.f}, std::to_string(Dravik::gameServer->Port), 5);
    const int port = ParsePort(text);
    if (port > 0) Dravik::gameServer->Port = port;
}

void Mainmenu::DrawConnect(float w, float h) {
    const float drop = 50.f * delta;
    DrawLogo(w, h, 0.f);
    const float x = w / 2.f - kButtonW / 2.f;
    PortField(x, h / 2.f - 60.f + drop);
    if (Dravik::gameServer) {
        GUI::Label({x, h / 2.f - 25.f + drop, 100.f, 30.f}, "IP");
        Dravik::gameServer->IPServer =
            GUI::TextField({x + 100.f, h / 2.f - 25.f + drop, 160.f, 30.f}, Dravik::gameServer->IPServer, 64);
    }
    // Nothing is dialled here. The address and port already sit on the game server object, and
    // joining begins from EnterWorld on the character page.
    if (GUI::Button(Row(w, h, 1, drop), "Connect")) {
        OpenCreator();
        PageState = 1;
    }
    if (GUI::Button(Row(w, h, 2, drop), "Back")) PageState = 2;
}

void Mainmenu::DrawHostList(float w, float h) {
    const Rect box{w / 2.f - 275.f, 50.f, 550.f, h - 200.f};
    GUI::Box(box, "");
    const bool refreshing = gameManage && gameManage->IsRefreshing;
    // The list is read only once the refresh is over. Rows are 60 apart, so 5 hosts make a scroll
    // area 300 high.
    if (!refreshing && gameManage && gameManage->gameList) {
        const auto& hosts = *gameManage->gameList;
        const Rect view{0.f, 0.f, 500.f, 60.f * static_cast<float>(hosts.size())};
        scrollPosition = GUI::BeginScrollView(box, scrollPosition, view);
        for (size_t i = 0; i < hosts.size(); ++i) {
            if (GUI::Button({0.f, 60.f * static_cast<float>(i), 550.f, 50.f}, HostRowText(hosts[i]))) {
                // The client must know the chosen host before the character page, because
                // EnterWorld passes no host when it joins.
                if (Dravik::gameClient) Dravik::gameClient->GameSelected(hosts[i]);
                OpenCreator();
                PageState = 1;
            }
        }
        GUI::EndScrollView();
    } else if (!refreshing) {
        GUIStyle centred = GUI::CurrentSkin().label;
        centred.alignment = TextAnchor::MiddleCenter;
        GUI::Label(box, "No game Found", &centred);
    }
    if (GUI::Button({10.f - 300.f * delta, h - 100.f, 150.f, 40.f}, "Back")) PageState = 2;
    const Rect corner{w - 160.f, h - 100.f, 150.f, 40.f};
    // A label takes the button's place during a refresh, so a second one cannot be started from
    // here.
    if (refreshing) GUI::Label(corner, "Refreshing..");
    else if (GUI::Button(corner, "Refresh") && gameManage) gameManage->Refresh();
}

// Serves pages 5 and 6, which differ only in lanOnly.
void Mainmenu::DrawHost(float w, float h, bool lanOnly) {
    const float drop = 50.f * delta;
    DrawLogo(w, h, 0.f);
    const float x = w / 2.f - kButtonW / 2.f;
    GUI::Label({x, h / 2.f - 95.f + drop, kButtonW, 30.f}, "sandbox , zombieland ,training");
    GUI::Label({x, h / 2.f - 60.f + drop, 100.f, 30.f}, "Level");
    // The field edits the same SceneStart as the mode row, so typing "training" also marks that
    // mode at the top.
    SceneStart = GUI::TextField({x + 100.f, h / 2.f - 60.f + drop, 160.f, 30.f}, SceneStart, 64);
    PortField(x, h / 2.f - 25.f + drop);
    if (GUI::Button(Row(w, h, 1, drop), lanOnly ? "Host Local Game" : "Host Game")) {
        // Set before CreateGame, so the flag is in place when the game is made.
        if (lanOnly && Dravik::gameServer) Dravik::gameServer->LanOnly = true;
        if (gameManage) gameManage->CreateGame(SceneStart, true);
        OpenCreator();
        PageState = 1;
    }
    if (GUI::Button(Row(w, h, 2, drop), "Back")) PageState = 7;
}

void Mainmenu::DrawHostType(float w, float h) {
    const float drop = 50.f * delta;
    DrawLogo(w, h, 0.f);
    if (GUI::Button(Row(w, h, 0, drop), "Master Server")) PageState = 5;
    if (GUI::Button(Row(w, h, 1, drop), "Local Game")) PageState = 6;
    if (GUI::Button(Row(w, h, 2, drop), "Back")) PageState = 2;
}

}  // namespace dravik
