/*
 * Runs the host's side of a session, from opening the port to closing it. StartServer resets the
 * per-session state, opens the network and then lists the host; KillServer undoes this in an order
 * that matters. In between, the engine's messages drive it: a connection starts a clock in
 * connectedAt and sends the newcomer the level, a disconnection clears what the player left.
 * Update watches those clocks until the roster reports a matching key or the time runs out.
 */
#include "game/game_server.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"
#include "engine/net/master_server.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "game/game_client.h"
#include "game/game_manager.h"
#include "game/player_manager.h"
#include "game/players_manager.h"
#include "registry/dravik.h"
#include "world/kubrel_server.h"

#include <unistd.h>

#include <algorithm>

namespace dravik {

DRAVIK_METHODS(GameServer,
    Rpc(&GameServer::PingTest, Sender::AnyClient, RunsOn::Server),
    Msg(&GameServer::OnServerInitialized),
    Msg(&GameServer::OnPlayerConnected),
    Msg(&GameServer::OnPlayerDisconnected),
    Msg(&GameServer::OnMasterServerEvent));

void GameServer::Reflect(Reflector<GameServer>& r) {
    r.Field("ServerName", &GameServer::ServerName);
    r.Field("Port", &GameServer::Port);
    r.Field("MaxPlayer", &GameServer::MaxPlayer);
    r.Field("IPServer", &GameServer::IPServer);
    r.Field("LanOnly", &GameServer::LanOnly);
    r.Field("HostName", &GameServer::HostName);
}

void GameServer::Start() { networkViewer = gameObject()->GetComponent<NetworkView>(); }

NetworkConnectionError GameServer::StartServer() {
    isActive = false;
    // Address translation is asked for only when the game is open beyond the local network and the
    // machine has no public address of its own.
    UseNat = LanOnly ? false : !Network::HavePublicAddress();
    // Player ids can come round again in a new session, and a time kept from the last one would
    // count against the new peer.
    connectedAt.clear();
    // A client that stops reading is let go as one that never shows its key.
    if (Dravik::gameClient)
        Network::settings().queueOverCapMs = static_cast<uint32_t>(std::max(0.f, Dravik::gameClient->ConnectionTimeOut) * 1000.f);
    const NetworkConnectionError error = Network::InitializeServer(MaxPlayer, Port, UseNat);
    if (error != NetworkConnectionError::NoError) {
        Log::Error("Game: the server cannot start on port {}: {}", Port, NetworkConnectionErrorName(error));
        return error;
    }
    // Listing comes after the start has succeeded, so a port that could not be opened is never
    // advertised.
    if (!LanOnly) MasterServer::RegisterHost(ServerName, GameName());
    return error;
}

std::string GameServer::GameName() const {
    std::string host = HostName;
    if (host.empty()) {
        // The buffer is zeroed and one byte is held back from the call, so even a cut-off name
        // ends in a null. If the call fails the name stays empty and the result is still built.
        char buf[256] = {};
        if (::gethostname(buf, sizeof buf - 1) == 0) host = buf;
    }
    const bool dedicated = Dravik::gameManager && Dravik::gameManager->Dedicated;
    // With HostName "alpha" and no manager, or one that is not dedicated, this gives "World alpha
    // Desktop", with two spaces before the last word.
    return "World " + host + "  " + (dedicated ? "Dedicated" : "Desktop");
}

// Also usable when this machine is not the server: saving and unlisting are skipped then, while
// the prefix, the holds, the connection and the roster are reset all the same.
void GameServer::KillServer() {
    isActive = false;
    Network::SetLevelPrefix(0);
    ReleaseNetworkHolds();
    if (Network::isServer()) {
        // The shared world's edits land on disk while this is still the
        // server: once the network closes the world no longer counts as ours.
        KubrelServer::SaveHostWorld();
        // The listing goes before the socket, so it never outlives the host.
        MasterServer::UnregisterHost();
    }
    Network::Disconnect();
    if (Dravik::playersManager) Dravik::playersManager->ClearPlayers();
    connectedAt.clear();
    Log::Info("Kill Server");
}

void GameServer::OnServerInitialized() {
    if (networkViewer && Dravik::gameManager) Dravik::gameManager->PlayerID = networkViewer->owner.ToString();
    Log::Info("Server initialized!");
}

void GameServer::OnPlayerConnected(NetworkPlayer player) {
    Log::Info("Player {}:{} is connected", Network::IpAddress(player), Network::Port(player));
    // The clock starts before the early return below, so a peer is timed even when no view or
    // manager is there to greet it.
    connectedAt[player.id] = Time::realtimeSinceStartup();
    if (!networkViewer || !Dravik::gameManager) return;
    const GameManager& gm = *Dravik::gameManager.get();
    // Goes to the newcomer alone. It carries the player's own id as text, then the level and its
    // prefix, the key version and the active flag; the receiving method must take them in this
    // order.
    networkViewer->RPC("PlayerConnectedCallback", player, player.ToString(), gm.CurrentLevel, gm.lastLevelPrefix,
                       Dravik::GameKeyVersion, isActive);
}

void GameServer::OnPlayerDisconnected(NetworkPlayer player) {
    // Without this, Update would later time out a player who has already gone.
    connectedAt.erase(player.id);
    Network::RemoveRPCs(player);
    Network::DestroyPlayerObjects(player);
    if (Dravik::playerManager) Dravik::playerManager->RemovePlayerCharacter(player.ToString());
}

void GameServer::OnMasterServerEvent(MasterServerEvent event) {
    if (event == MasterServerEvent::RegistrationSucceeded) Log::Info("Server registered");
}

void GameServer::PingTest(float time, const NetworkMessageInfo& info) {
    // The sender's own time goes back unchanged, so the round trip can be measured on one clock.
    if (networkViewer) networkViewer->RPC("PingReceived", info.sender, time);
}

// A peer that never shows a matching key is never checked by the roster;
// it gets the same time a client gives itself to connect, then goes.
void GameServer::Update() {
    if (!Network::isServer() || connectedAt.empty()) return;
    // Ten seconds stand in when there is no client component to ask. A peer that connected at 100
    // s then stays through 110 s and is dropped on the first frame after that.
    const float timeout = Dravik::gameClient ? Dravik::gameClient->ConnectionTimeOut : 10.f;
    const float now = Time::realtimeSinceStartup();
    for (auto it = connectedAt.begin(); it != connectedAt.end();) {
        // A copy of the id, because the map entry is erased before the player is used again below.
        const NetworkPlayer player(it->first);
        if (Dravik::playersManager && Dravik::playersManager->KeyMatched(player)) {
            // A matched player leaves the map for good, so later frames no longer ask about it.
            // The erase returns the next entry, which is why only the waiting branch advances the
            // iterator.
            it = connectedAt.erase(it);
        } else if (now > it->second + timeout) {
            Log::Warning("Game: player {} sent no matching game key in {} s; closing its connection", player.id, timeout);
            // Erased before the close: should closing raise OnPlayerDisconnected at once, its
            // erase finds nothing and the iterator here stays valid.
            it = connectedAt.erase(it);
            Network::CloseConnection(player, true);
        } else {
            ++it;
        }
    }
}

}  // namespace dravik
