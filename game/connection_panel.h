// game/connection_panel.h
//
// The canvas side of joining by address: the address and port fields, and
// the panel shown while connecting, which says how the attempt went.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/net/net_session.h"

#include <string>

namespace dravik {

class InputField;
class Text;

class ConnectionInfo : public Component {
    DRAVIK_COMPONENT(ConnectionInfo, Component)
public:
    Ref<InputField> PortText;
    Ref<InputField> ServerIPText;

    static void Reflect(Reflector<ConnectionInfo>& r);
    void Start() override;
    void SetServerIP(const std::string& text);
    // Only 1-65535 is a port; anything else leaves the port as it was.
    void SetPort(const std::string& text);
};

class ConnectingEvent : public Component {
    DRAVIK_COMPONENT(ConnectingEvent, Component)
public:
    Ref<Text> TextInfo;
    float Timeout = 10.f;  // seconds
    Ref<GameObject> Preloading;
    float timeTemp = 0.f;
    bool conneted = false;

    static void Reflect(Reflector<ConnectingEvent>& r);
    void OnEnable() override;
    void Update() override;
    void OnFailedToConnect(NetworkConnectionError error);
    void OnFailedToConnectToMasterServer(NetworkConnectionError error);
    void OnConnectedToServer();
    void OnDisconnectedFromServer(NetworkDisconnection reason);

private:
    void Show(const std::string& text);
    void Failed(NetworkConnectionError error);
};

// A whole number from 1 to 65535, else -1.
int ParsePort(const std::string& text);

}  // namespace dravik
