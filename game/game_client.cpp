/*
 * Takes a client from the connection attempt through the host's answer to the teardown. An attempt
 * holds the message queues of all groups but the manager's and then connects; the host answers
 * with PlayerConnectedCallback, which checks what was sent before it starts the level load and
 * returns the player's details. A refusal closes the connection, and the disconnection handler
 * then clears the networked objects, reopens the queues and goes back to the menu.
 */
#include "game/game_client.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/level.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "game/game_manager.h"
#include "game/game_server.h"
#include "registry/peer_text.h"
#include "game/players_manager.h"
#include "game/popup.h"
#include "registry/dravik.h"

namespace dravik {

DRAVIK_METHODS(GameClient,
    Rpc(&GameClient::PlayerConnectedCallback, Sender::Server),
    Rpc(&GameClient::PingReceived, Sender::Server),
    Msg(&GameClient::OnConnectedToServer),
    Msg(&GameClient::OnFailedToConnect),
    Msg(&GameClient::OnFailedToConnectToMasterServer),
    Msg(&GameClient::OnDisconnectedFromServer));

namespace {
constexpr int kManagerGroup = 1;
constexpr int kGroups = 32;
}  // namespace

void GameClient::Reflect(Reflector<GameClient>& r) { r.Field("ConnectionTimeOut", &GameClient::ConnectionTimeOut); }

void GameClient::Start() { networkViewer = gameObject()->GetComponent<NetworkView>(); }

void GameClient::Update() {
    // Running out of time only clears the flag. The attempt is not cancelled here, and the
    // handlers below do not test the flag.
    if (isConnecting && Time::time() > timeConnecting + ConnectionTimeOut) isConnecting = false;
    GameManager* gm = Dravik::gameManager.get();
    // The details go out on every update, not just when they change. On a client IsPlaying turns
    // true in PlayerConnectedCallback together with PlayerID, so the report carries the id the
    // host gave.
    if (Network::isClient() && gm && gm->IsPlaying && networkViewer)
        networkViewer->RPC("UpdateMyInfo", RpcTarget::Server, gm->PlayerID, gm->UserName, gm->Team, true);
}

void GameClient::AttemptConnectToServer() {
    if (Dravik::playersManager) Dravik::playersManager->ClearPlayers();
    // Until our level is loaded, only the manager's own calls may run.
    for (int g = 0; g < kGroups; ++g)
        if (g != kManagerGroup) Network::SetMessageQueueRunning(g, false);
    std::string target;
    // A host picked from the list wins over the typed address. Disconnect and the disconnection
    // handler reset the choice, so a later attempt can use the address again.
    if (ServerSelected) {
        Network::Connect(*ServerSelected);
        target = ServerSelected->gameName;
    } else {
        const std::string ip = Dravik::gameServer ? Dravik::gameServer->IPServer : std::string("127.0.0.1");
        const int port = Dravik::gameServer ? Dravik::gameServer->Port : 25000;
        Network::Connect(ip, port);
        target = ip;
    }
    isConnecting = true;
    timeConnecting = Time::time();
    Log::Info("Connecting to : {}", target);
}

void GameClient::Disconnect() {
    Network::Disconnect();
    ServerSelected.reset();
}

void GameClient::PingRequest() {
    if (networkViewer) networkViewer->RPC("PingTest", RpcTarget::Server, Time::realtimeSinceStartup());
}

void GameClient::PingReceived(float time) {
    // When the host echoes the time PingRequest sent, both values come from this machine's clock,
    // so the two machines' clocks need not agree. Sent at 12.00 and back at 12.08, the round trip
    // is 0.08 seconds.
    Delay = Time::realtimeSinceStartup() - time;
    Log::Info("Ping {}", Delay);
}

void GameClient::ShowPopup(const std::string& text) {
    if (Dravik::popup) Dravik::popup->ShowPopup(text);
}

// Closing the connection is enough here: the held queues, the level prefix and the chosen host are
// put back by OnDisconnectedFromServer.
void GameClient::Refuse(const std::string& text) {
    ShowPopup(text);
    isConnecting = false;
    Network::Disconnect();
}

void GameClient::PlayerConnectedCallback(const std::string& playerID, const std::string& playingLevel,
                                         int levelprefix, const std::string& gameKey, bool isPlaying,
                                         const NetworkMessageInfo& info) {
    Log::Info("Callback from server !!");
    GameManager* gm = Dravik::gameManager.get();
    if (!gm) return;
    // Both texts are checked before the id is stored, because Update sends PlayerID on with every
    // report.
    if (!peertext::IsPlayerId(playerID) || !peertext::IsGameKey(gameKey)) {
        Log::Warning("Game: PlayerConnectedCallback from player {}: bad {}; disconnecting", info.sender.id,
                     peertext::IsPlayerId(playerID) ? "game key" : "player id");
        return Refuse("Host sent bad data");
    }
    gm->IsPlaying = isPlaying;
    gm->PlayerID = playerID;
    // IsPlaying was just set from the host's word, so it has to be taken back when the keys
    // differ. A mismatch shows both popups, the version one second.
    if (!isPlaying || gameKey != Dravik::GameKeyVersion) {
        gm->IsPlaying = false;
        Log::Info("Server is not ready!");
        ShowPopup("Host is not ready!");
        if (gameKey != Dravik::GameKeyVersion) ShowPopup("Your client is wrong version");
        isConnecting = false;
        Network::Disconnect();
        return;
    }
    // The level name names a file to open: only the levels of our build.
    if (Level::IndexOf(playingLevel) < 0) {
        gm->IsPlaying = false;
        Log::Warning("Game: the host's level '{}' is not a level of this build; disconnecting",
                     peertext::Printable(playingLevel));
        return Refuse("Host plays a level this build does not have");
    }
    // The prefix comes from the host, so that both sides run the level under the same one.
    gm->StartLoadLevel(playingLevel, levelprefix);
    if (networkViewer)
        networkViewer->RPC("UpdatePlayerInfo", RpcTarget::Server, playerID, 0, 0, gm->UserID, gm->Team,
                           Dravik::GameKeyVersion, true);
}

void GameClient::OnConnectedToServer() {
    Log::Info("Connected to server!");
    GameManager* gm = Dravik::gameManager.get();
    if (Dravik::playersManager && gm)
        Dravik::playersManager->UpdatePlayerInfo("0", 0, 0, gm->UserName, gm->Team, Dravik::GameKeyVersion, true);
    isConnecting = false;
}

void GameClient::OnFailedToConnect(NetworkConnectionError error) {
    const std::string text = std::string("Could not connect to server: ") + NetworkConnectionErrorName(error);
    Log::Info("{}", text);
    ShowPopup(text);
    isConnecting = false;
    // No level load follows a failed attempt, so the queues that AttemptConnectToServer held must
    // be reopened here, or they would stay shut.
    ReleaseNetworkHolds();
}

void GameClient::OnFailedToConnectToMasterServer(NetworkConnectionError error) {
    const std::string text = std::string("Could not connect to master server: ") + NetworkConnectionErrorName(error);
    Log::Info("{}", text);
    ShowPopup(text);
    isConnecting = false;
}

// Runs on a client that lost its host and on a host that closed its server.
void GameClient::OnDisconnectedFromServer(NetworkDisconnection reason) {
    GameManager* gm = Dravik::gameManager.get();
    if (gm) {
        // The networked objects are cleared while the manager is sure to exist, since
        // ReturnToLandingPage may destroy it.
        gm->ClearNetworkGameObject();
        gm->IsPlaying = false;
    }
    // Nobody asked for this: the menu the player lands in says why.
    if (reason != NetworkDisconnection::LocalClose) Popup::ShowInNextScene("Disconnected from server!");
    ReturnToLandingPage(gm ? gm->gameObject() : nullptr);
    // The menu belongs to no networked level, so the prefix of the last one is dropped. The next
    // networked load sets its own.
    Network::SetLevelPrefix(0);
    ReleaseNetworkHolds();
    ServerSelected.reset();
    isConnecting = false;
    Log::Info("Disconnected from server!");
}

}  // namespace dravik
