// tests/net/peer_components.h
//
// The components the network tests and the netpeer program build their
// scenes from: a probe that writes one line per notification and remote
// call it gets (stdout in netpeer, a journal in-process), a second receiver
// of one call name, and the scene both sides make the same way.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/net/master_server.h"
#include "engine/net/net_codec.h"
#include "engine/net/net_session.h"
#include "engine/net/network_view.h"

#include <string>
#include <vector>

namespace dravik::testing {

// Every line the probes wrote, in order; printed too when `print` is set.
std::vector<std::string>& PeerJournal();
void Say(const std::string& line);
inline bool printPeerLines = false;

class PeerProbe : public Component {
    DRAVIK_COMPONENT(PeerProbe, Component)
public:
    void Awake() override;

    // Remote calls, one per sender rule.
    void Chat(std::string text, NetworkMessageInfo info);          // any client
    void ServerOnly(int32_t value, NetworkMessageInfo info);       // only the server sends it
    void OwnerOnly(int32_t value, NetworkMessageInfo info);        // only the view's owner
    void ControllerOnly(int32_t value, NetworkMessageInfo info);   // only the view's controller
    void OnServer(int32_t value, NetworkMessageInfo info);         // runs only on the server
    bool Guarded(int32_t value, NetworkMessageInfo info);          // the server refuses negatives
    void Everything(int32_t i, float f, bool b, std::string s, NetBytes bytes, glm::vec3 v, glm::quat q,
                    NetworkPlayer p, NetworkViewID id, NetVectorList list, NetworkMessageInfo info);
    void Tight(std::string text);                                  // declares a 16-byte string cap
    void Stream(int32_t sequence, NetworkMessageInfo info);        // a state stream
    void LoadLevel(std::string level);                             // pauses the queue for a moment
    // A plain message: never reachable from the network.
    void Secret(int32_t value);

    // Notifications.
    void OnServerInitialized();
    void OnPlayerConnected(NetworkPlayer player);
    void OnPlayerDisconnected(NetworkPlayer player);
    void OnConnectedToServer();
    void OnDisconnectedFromServer(NetworkDisconnection reason);
    void OnFailedToConnect(NetworkConnectionError error);
    void OnFailedToConnectToMasterServer(NetworkConnectionError error);
    void OnMasterServerEvent(MasterServerEvent event);

    void Update() override;
    double resumeAt = -1;  // wall seconds when a pause ends
    int pausedGroup = -1;  // -1: the whole queue

    // When set, the manager's probe pauses the queue (or group 0 only) in
    // OnConnectedToServer itself, before anything behind the replay runs.
    enum class PauseOnConnect { None, All, Group0 };
    static inline PauseOnConnect pauseOnConnect = PauseOnConnect::None;
};

// A second component hearing Chat on the same object.
class SecondEar : public Component {
    DRAVIK_COMPONENT(SecondEar, Component)
public:
    void Chat(std::string text);
};

void RegisterPeerTypes();
// The objects every peer makes the same way: "Manager" (group 1, scene view
// 1) and "Field" (group 0, scene view 2), each with a probe; and the
// template "probe_box" with a probe and a view clients may create.
void BuildPeerScene();
NetworkView* ManagerView();
NetworkView* FieldView();

}  // namespace dravik::testing
