/*
 * Drives a game from the menu into a level and back, whether alone, as host or as client. Starts
 * end in StartLoadLevel, which loads directly when offline and otherwise runs a coroutine that
 * holds network traffic around the load. OnLevelWasLoaded spawns the local player, or leaves that
 * to the coroutine while the hold lasts. Quitting a networked game only closes the connection, and
 * the way back to the menu follows from the disconnection notice. The manager in leaveOwner also
 * serves the building palette and the shared world until it is destroyed.
 */
#include "game/game_manager.h"

#include "building/play_state.h"
#include "engine/core/fields.h"
#include "engine/core/format.h"
#include "engine/core/game_object.h"
#include "engine/core/level.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/type_info.h"
#include "engine/net/master_server.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "engine/storage/player_prefs.h"
#include "engine/ui/gui.h"
#include "game/game_client.h"
#include "game/game_server.h"
#include "game/player_manager.h"
#include "game/players_manager.h"
#include "game/popup.h"
#include "registry/dravik.h"
#include "game/save_hooks.h"
#include "saves/save_links.h"
#include "world/kubrel_client.h"
#include "world/kubrel_server.h"

namespace dravik {

DRAVIK_TYPE(GameManager)

namespace {
constexpr int kManagerGroup = 1;
constexpr int kSceneGroup = 0;
constexpr int kGroups = 32;
}  // namespace

void ReturnToLandingPage(GameObject* manager) {
    const std::string landing = PlayerPrefs::GetString("landingpage");
    if (landing.empty() || Level::loadedLevelName() == landing) return;
    Level::Load(landing);
    // Awake marked the manager to outlive level loads, so it has to be destroyed by hand or it
    // would follow the player into the menu.
    if (manager) Scene::Destroy(manager);
}

// Opens the queue as a whole, the queue of each group, and sending on group 0. It does not ask
// which of them were held, so a finished load, a failed attempt and a disconnection can all use
// it.
void ReleaseNetworkHolds() {
    Network::SetMessageQueueRunning(true);
    for (int g = 0; g < kGroups; ++g) Network::SetMessageQueueRunning(g, true);
    Network::SetSendingEnabled(kSceneGroup, true);
}

void GameManager::Reflect(Reflector<GameManager>& r) {
    r.Field("UserName", &GameManager::UserName);
    r.Field("Team", &GameManager::Team);
    r.Field("OfflineMode", &GameManager::OfflineMode);
    r.Field("Dedicated", &GameManager::Dedicated);
}

namespace {
GameManager* leaveOwner = nullptr;  // the manager whose QuitGame the building palette calls
void QuitFromPalette() {
    if (leaveOwner) leaveOwner->QuitGame();
}

// The shared world asks the game flow whose edits count: a player's, once
// the host has made that player's character.
bool PlayerHasLiveCharacter(NetworkPlayer player) {
    // Without a player manager there is nothing to ask, and every player's edits count.
    return !Dravik::playerManager || Dravik::playerManager->HasLiveCharacter(player.ToString());
}

// The shared world gave up on the host (it left, or sent data we refused):
// back to the menu, which says why.
void LeaveSharedWorld(const std::string& text) {
    Popup::ShowInNextScene(text);
    // Still joined: leaving closes the connection, and the way back to the
    // menu follows from that notice. Already closed: it has run.
    if (leaveOwner && (Network::isClient() || Network::isServer())) leaveOwner->QuitGame();
}

void ConnectSharedWorld(bool on) {
    // Null takes the hooks out again, so the shared world does not call into a game flow whose
    // manager is gone.
    KubrelServer::HasLiveCharacter = on ? std::function<bool(NetworkPlayer)>(&PlayerHasLiveCharacter) : nullptr;
    KubrelClient::LeaveWithMessage = on ? std::function<void(const std::string&)>(&LeaveSharedWorld) : nullptr;
}
}  // namespace

void GameManager::Awake() {
    Scene::DontDestroyOnLoad(gameObject());
    // The first living manager takes the hooks and a later one leaves them alone, which is why
    // OnDestroy tests for ownership before it removes them.
    if (!leaveOwner) {
        leaveOwner = this;
        PlayState::ConnectLeave(&QuitFromPalette);
        ConnectSharedWorld(true);
    }
    networkViewer = gameObject()->GetComponent<NetworkView>();
    // AttemptConnectToServer leaves this group open, so calls on this view can still arrive while
    // a joining client holds the others.
    if (networkViewer) networkViewer->SetGroup(kManagerGroup);
    ConnectSaveLinks(*this);
}

void GameManager::OnDestroy() {
    if (leaveOwner == this) {
        leaveOwner = nullptr;
        PlayState::ConnectLeave(nullptr);
        ConnectSharedWorld(false);
    }
    // The address of UserID shows whether the save links still point into this manager. Links that
    // another manager has set since then are left in place.
    if (SaveLinks::GameManager && SaveLinks::Identity().UserID == &UserID) DisconnectSaveLinks();
}

void GameManager::Start() {
    // The scene in which the manager starts becomes the menu that ReturnToLandingPage goes back
    // to.
    PlayerPrefs::SetString("landingpage", Level::loadedLevelName());
    UserName = PlayerPrefs::GetString("user_name");
    gameList.reset();
}

void GameManager::Update() {
    if (IsRefreshing) {
        // No answer yet and no hosts at all look the same here, so polling goes on until at least
        // one host is returned.
        std::vector<HostData> hosts = MasterServer::PollHostList();
        if (!hosts.empty()) {
            IsRefreshing = false;
            Log::Info("Get data from master server {}", hosts.size());
            gameList = std::move(hosts);
        }
    }
    CurrentLevel = Level::loadedLevelName();
}

NetworkView* GameManager::ManagerView() const { return networkViewer.get(); }

void GameManager::CreateGame(const std::string& startlevel, bool multiplayer) {
    PlayerID = "0";
    IsPlaying = false;
    PlayingLevel = startlevel;
    // StartGame reads this to choose between loading the level itself and joining a host.
    OfflineMode = !multiplayer;
    RestartGame();
    if (multiplayer && Dravik::gameServer) Dravik::gameServer->StartServer();
}

void GameManager::RestartGame() {
    if (Dravik::playersManager) {
        Dravik::playersManager->ClearPlayers();
        Dravik::playersManager->AddPlayer("0");
    }
    if (Dravik::playerManager) Dravik::playerManager->ResetSpawnFlags();
}

void GameManager::StartGame(const std::string& level) {
    if (OfflineMode || Network::isServer()) StartSinglePlayerGame(level);
    else StartMultiplayerGame();
}

void GameManager::StartSinglePlayerGame(const std::string& level) {
    StartLoadLevel(level, lastLevelPrefix);
    if (Dravik::playersManager)
        Dravik::playersManager->UpdatePlayerInfo("0", 0, 0, UserName, Team, Dravik::GameKeyVersion, true);
    PlayerID = "0";
    // Must be true by the time OnLevelWasLoaded runs, or that method returns early and no player
    // is spawned.
    IsPlaying = true;
    PlayerPrefs::SetString("user_name", UserName);
}

void GameManager::StartMultiplayerGame() {
    if (!Network::isServer() && !OfflineMode && Dravik::gameClient) {
        Dravik::gameClient->AttemptConnectToServer();
        // Stays false until the host's answer in PlayerConnectedCallback, which also names the
        // level to load.
        IsPlaying = false;
    }
    PlayerPrefs::SetString("user_name", UserName);
}

void GameManager::StartLoadLevel(const std::string& level, int levelPrefix) {
    // Two loads overlapping would spawn twice; the first one wins.
    if (loadingLevel) {
        Log::Warning("Game: '{}' is still loading; the load of '{}' is ignored", PlayingLevel, level);
        return;
    }
    PlayingLevel = level;
    if (Network::isServer()) {
        Log::Info("Server Load level {}", level);
        StartRoutine(SceneLoadLevel(PlayingLevel, levelPrefix));
    } else if (Network::isClient()) {
        Log::Info("Client Load level {}", level);
        StartRoutine(SceneLoadLevel(PlayingLevel, levelPrefix));
    } else {
        Log::Info("Single player Load level {}", PlayingLevel);
        // No traffic is held for an offline load, so OnLevelWasLoaded finds loadingLevel false and
        // spawns the player at once.
        Level::Load(PlayingLevel);
    }
}

// The name is taken by value, so the coroutine keeps its own copy and does not depend on the
// caller's string.
Routine GameManager::SceneLoadLevel(std::string level, int levelPrefix) {
    if (!Network::isServer() && !Network::isClient()) co_return;
    loadingLevel = true;
    if (Network::isServer()) {
        // Old scene objects and their calls must not reach anyone who joins
        // the new level.
        Network::RemoveRPCsInGroup(kSceneGroup);
        Network::RemoveRPCsInGroup(kManagerGroup);
    }
    Log::Info("Network : Loading {}", level);
    lastLevelPrefix = levelPrefix;
    // The holds must be in place before the load: nothing of the old scene is sent on group 0 any
    // more, and calls meant for the new level wait until its objects can receive them.
    Network::SetSendingEnabled(kSceneGroup, false);
    Network::SetMessageQueueRunning(false);
    Network::SetLevelPrefix(lastLevelPrefix);
    Level::Load(level);
    // The holds last two more frames. An OnLevelWasLoaded call within them only sets
    // spawnAfterLoad, which is acted on once the traffic flows again.
    co_await NextFrame{};
    co_await NextFrame{};
    ReleaseNetworkHolds();
    loadingLevel = false;
    if (spawnAfterLoad) SpawnLocalPlayer();
    for (const auto& object : Scene::Objects())
        if (object && !object->IsDestroyPending() && !object->isTemplate()) object->SendMessage("OnNetworkLoadedLevel");
}

void GameManager::OnLevelWasLoaded(int) {
    const std::string& name = Level::loadedLevelName();
    Log::Info("{} was loaded", name);
    // The menu and other levels pass through here too; they must not spawn a player or overwrite
    // StartScene.
    if (!IsPlaying || name != PlayingLevel) return;
    // Group 0 is silent until a networked load is over; a character made now
    // would never reach anyone, so it is made when the load ends.
    if (loadingLevel) spawnAfterLoad = true;
    else SpawnLocalPlayer();
    if (Network::isServer() && Dravik::gameServer) Dravik::gameServer->isActive = true;
    PlayerPrefs::SetString("StartScene", PlayingLevel);
}

void GameManager::SpawnLocalPlayer() {
    spawnAfterLoad = false;
    // A dedicated host gets no character, and with ManualSpawn the request is left to other code.
    // The pending flag is cleared in either case.
    if (Dravik::playerManager && !Dravik::playerManager->ManualSpawn && !Dedicated)
        Dravik::playerManager->RequestSpawnPlayer();
}

void GameManager::QuitGame() {
    if (Dravik::playersManager) Dravik::playersManager->ClearPlayers();
    if (Network::isNetworked()) {
        // The way back to the menu follows from the disconnection notice.
        if (Network::isServer() && Dravik::gameServer) Dravik::gameServer->KillServer();
        else if (Dravik::gameClient) Dravik::gameClient->Disconnect();
        // Going on would do the clean-up twice, since OnDisconnectedFromServer clears the objects
        // and returns to the menu as well.
        return;
    }
    ClearNetworkGameObject();
    ReturnToLandingPage(gameObject());
}

void GameManager::ClearNetworkGameObject() {
    Log::Info("Clear all object");
    for (const auto& object : Scene::Objects()) {
        // The manager can carry a NetworkView of its own and must survive this pass;
        // ReturnToLandingPage decides when it goes.
        if (!object || object.get() == gameObject() || object->isTemplate() || object->IsDestroyPending()) continue;
        if (object->GetComponent<NetworkView>()) Scene::Destroy(object.get());
    }
    if (Dravik::playerManager) Dravik::playerManager->ResetSpawnFlags();
}

void GameManager::Refresh() {
    MasterServer::RequestHostList(Dravik::gameServer ? Dravik::gameServer->ServerName : std::string("DK_coop"));
    // The old list is dropped at once, so gameList stays empty until Update receives new hosts.
    gameList.reset();
    IsRefreshing = true;
}

void GameManager::ConnectingDeny() { Network::Disconnect(); }

std::string GameManager::StatusText() const {
    const bool online = Dravik::gameServer && !Dravik::gameServer->LanOnly;
    const char* mode = online ? "Online" : "Local game";
    const char* playing = IsPlaying ? "True" : "False";
    if (Network::isServer() && networkViewer) {
        const std::string ip = Dravik::gameServer ? Dravik::gameServer->IPServer : std::string();
        // The count adds one for the host, which is not among its own connections: three clients
        // show as 4 players.
        return Format("{} - {}  Server : {} ({}) Players : ID is :{} Team : {}", playing, mode, ip,
                      Network::connections().size() + 1, networkViewer->owner.ToString(), Team);
    }
    if (Network::isClient()) return Format("{} - {}  Client : Your ID is :{} Team : {}", playing, mode, PlayerID, Team);
    return {};
}

void GameManager::OnGUI() {
    const std::string text = StatusText();
    if (text.empty()) return;
    GUIStyle style = GUI::CurrentSkin().label;
    style.fontSize = 14;
    style.normal.textColor = glm::vec4(1.f);
    style.alignment = TextAnchor::UpperLeft;
    style.richText = false;  // the team is a peer's text
    GUI::Label(Network::isServer() ? Rect{0, 0, 800, 100} : Rect{0, 0, 800, 30}, text, &style);
}

}  // namespace dravik
