// game/game_client.h
//
// The client half of a networked game: connects to a host from the list or
// by address, accepts only a ready host with the same game key and a level
// of our build, loads that level, and tears the game down when the
// connection ends. Everything but the manager's own group is held from the
// moment it starts connecting, so what the host created before we joined
// arrives after our level has loaded.
#pragma once

#include "engine/core/component.h"
#include "engine/net/master_protocol.h"
#include "engine/net/net_codec.h"
#include "engine/net/net_session.h"

#include <optional>
#include <string>

namespace dravik {

class NetworkView;

class GameClient : public Component {
    DRAVIK_COMPONENT(GameClient, Component)
public:
    float ConnectionTimeOut = 10.f;  // seconds
    bool isConnecting = false;
    std::optional<HostData> ServerSelected;
    float Delay = 0.f;  // seconds, the last ping
    Ref<NetworkView> networkViewer;
    float timeConnecting = 0.f;

    static void Reflect(Reflector<GameClient>& r);
    void Start() override;
    void Update() override;

    void GameSelected(const HostData& game) { ServerSelected = game; }
    void AttemptConnectToServer();
    void Disconnect();
    void PingRequest();

    void PlayerConnectedCallback(const std::string& playerID, const std::string& playingLevel, int levelprefix,
                                 const std::string& gameKey, bool isPlaying, const NetworkMessageInfo& info);
    void PingReceived(float time);

    void OnConnectedToServer();
    void OnFailedToConnect(NetworkConnectionError error);
    void OnFailedToConnectToMasterServer(NetworkConnectionError error);
    void OnDisconnectedFromServer(NetworkDisconnection reason);

private:
    void Refuse(const std::string& text);
    void ShowPopup(const std::string& text);
};

}  // namespace dravik
