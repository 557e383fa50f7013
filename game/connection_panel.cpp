/*
 * Ties the canvas widgets for joining by address to the address and port kept in the game server
 * object, and shows how a connection attempt is going. The fields are filled from that object once
 * at the start, and edits are written back to it, where the client reads them when it connects.
 * The progress panel starts its timeout whenever it is enabled, and a connect or disconnect notice
 * ends the wait.
 */
#include "game/connection_panel.h"

#include "engine/core/fields.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"
#include "engine/ui/canvas.h"
#include "engine/ui/selectables.h"
#include "game/game_server.h"
#include "registry/dravik.h"

#include <charconv>

namespace dravik {

DRAVIK_METHODS(ConnectionInfo, Msg(&ConnectionInfo::SetServerIP), Msg(&ConnectionInfo::SetPort));
DRAVIK_METHODS(ConnectingEvent,
    Msg(&ConnectingEvent::OnFailedToConnect),
    Msg(&ConnectingEvent::OnFailedToConnectToMasterServer),
    Msg(&ConnectingEvent::OnConnectedToServer),
    Msg(&ConnectingEvent::OnDisconnectedFromServer));

int ParsePort(const std::string& text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end check turns away "80a".
    // Empty text, " 80" and "+80" fail to parse, and 70000 parses but is out of range.
    if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535) return -1;
    return value;
}

void ConnectionInfo::Reflect(Reflector<ConnectionInfo>& r) {
    r.Field("PortText", &ConnectionInfo::PortText);
    r.Field("ServerIPText", &ConnectionInfo::ServerIPText);
}

void ConnectionInfo::Start() {
    if (!Dravik::gameServer) return;
    if (PortText) PortText->text = std::to_string(Dravik::gameServer->Port);
    if (ServerIPText) ServerIPText->text = Dravik::gameServer->IPServer;
}

void ConnectionInfo::SetServerIP(const std::string& text) {
    if (Dravik::gameServer) Dravik::gameServer->IPServer = text;
}

void ConnectionInfo::SetPort(const std::string& text) {
    const int port = ParsePort(text);
    if (port > 0 && Dravik::gameServer) Dravik::gameServer->Port = port;
}

void ConnectingEvent::Reflect(Reflector<ConnectingEvent>& r) {
    r.Field("TextInfo", &ConnectingEvent::TextInfo);
    r.Field("Timeout", &ConnectingEvent::Timeout);
    r.Field("Preloading", &ConnectingEvent::Preloading);
}

void ConnectingEvent::Show(const std::string& text) {
    if (TextInfo) TextInfo->text = text;
}

void ConnectingEvent::OnEnable() {
    if (Preloading) Preloading->SetActive(true);
    conneted = false;
    // Restarting the clock here gives each showing of the panel its full Timeout, even when an
    // earlier attempt had run out.
    timeTemp = Time::time();
    Show("Connecting to server");
}

void ConnectingEvent::Update() {
    if (conneted || Time::time() < timeTemp + Timeout) return;
    Show("Connecting Time out");
    if (Preloading) Preloading->SetActive(false);
}

void ConnectingEvent::Failed(NetworkConnectionError error) {
    if (Preloading) Preloading->SetActive(false);
    Show(NetworkConnectionErrorName(error));
}

void ConnectingEvent::OnFailedToConnect(NetworkConnectionError error) { Failed(error); }
void ConnectingEvent::OnFailedToConnectToMasterServer(NetworkConnectionError error) { Failed(error); }

void ConnectingEvent::OnConnectedToServer() {
    conneted = true;
    Show("Connected! Loading GameOBject");
}

void ConnectingEvent::OnDisconnectedFromServer(NetworkDisconnection) {
    // Also stops the timeout check in Update, which would otherwise replace "Disconnected!" with
    // its own text.
    conneted = true;
    if (Preloading) Preloading->SetActive(false);
    Show("Disconnected!");
}

}  // namespace dravik
