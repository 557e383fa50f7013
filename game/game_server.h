// game/game_server.h
//
// The host half of a networked game: starts and stops the server, lists it
// on the master server unless it is for the local network only, tells each
// newcomer which level to load, answers pings, and drops a peer that has
// not shown a matching game key in time.
#pragma once

#include "engine/core/component.h"
#include "engine/net/net_codec.h"
#include "engine/net/net_session.h"
#include "engine/net/network_player.h"

#include <map>
#include <string>

namespace dravik {

class NetworkView;
enum class MasterServerEvent : uint8_t;

class GameServer : public Component {
    DRAVIK_COMPONENT(GameServer, Component)
public:
    std::string ServerName = "DK_coop";
    int Port = 25000;
    int MaxPlayer = 32;
    std::string IPServer = "127.0.0.1";
    bool LanOnly = false;
    bool UseNat = false;
    bool isActive = false;
    Ref<NetworkView> networkViewer;
    // The name the host lists itself under; the machine's name when empty.
    std::string HostName;

    static void Reflect(Reflector<GameServer>& r);
    void Start() override;
    void Update() override;

    // The error of the server start (NoError when it listens).
    NetworkConnectionError StartServer();
    void KillServer();
    // "World " + host name + "  " + "Desktop" or "Dedicated".
    std::string GameName() const;

    void PingTest(float time, const NetworkMessageInfo& info);
    void OnServerInitialized();
    void OnPlayerConnected(NetworkPlayer player);
    void OnPlayerDisconnected(NetworkPlayer player);
    void OnMasterServerEvent(MasterServerEvent event);

private:
    std::map<int32_t, float> connectedAt;  // seconds, per player still to show its key
};

}  // namespace dravik
