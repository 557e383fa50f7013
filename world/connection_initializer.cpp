#include "world/connection_initializer.h"

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "world/engine.h"

namespace dravik {

DRAVIK_METHODS(ConnectionInitializer, Msg(&ConnectionInitializer::OnServerInitialized))

void ConnectionInitializer::Reflect(Reflector<ConnectionInitializer>& r) {
    r.Field("KubrelNetworkPrefab", &ConnectionInitializer::KubrelNetworkPrefab)
        .Field("ConnectToServerOnAwake", &ConnectionInitializer::ConnectToServerOnAwake)
        .Field("StartServerOnAwake", &ConnectionInitializer::StartServerOnAwake)
        .Field("ServerIP", &ConnectionInitializer::ServerIP)
        .Field("ServerPassword", &ConnectionInitializer::ServerPassword)
        .Field("Port", &ConnectionInitializer::Port)
        .Field("MaxConnections", &ConnectionInitializer::MaxConnections)
        .Field("UseNat", &ConnectionInitializer::UseNat);
}

void ConnectionInitializer::Awake() {
    joinPending = (StartServerOnAwake || ConnectToServerOnAwake) && !Network::isServer() && !Network::isClient();
}

void ConnectionInitializer::Start() { StartRoutine(FirstEndOfFrame()); }

void ConnectionInitializer::OnDestroy() { joinPending = false; }

Routine ConnectionInitializer::FirstEndOfFrame() {
    co_await EndOfFrame{};
    // A host started from the menu, before this level loaded, never hears
    // OnServerInitialized again: it makes the object now. A peer that has
    // joined already keeps its connection.
    if (Network::isServer()) {
        // The game flow's networked load holds the queue and silences the
        // scene group for its first frames; made then, the object would
        // reach no client, so it waits for the load to let go.
        while (Network::isServer() && !Network::isMessageQueueRunning()) co_await EndOfFrame{};
        if (Network::isServer()) CreateNetworkObject();
    } else if (!Network::isClient()) {
        if (StartServerOnAwake) StartServer();
        else if (ConnectToServerOnAwake) ConnectToServer();
    }
    SetEnabled(false);
}

void ConnectionInitializer::StartServer() {
    // A password the host set is checked by the network layer on every join.
    Network::incomingPassword = ServerPassword;
    const NetworkConnectionError error = Network::InitializeServer(MaxConnections, Port, UseNat);
    if (error != NetworkConnectionError::NoError)
        Log::Error("KubrelServer: Could not start the server on port {}: {}.", Port, NetworkConnectionErrorName(error));
}

void ConnectionInitializer::ConnectToServer() { Network::Connect(ServerIP, Port, ServerPassword); }

void ConnectionInitializer::OnServerInitialized() { CreateNetworkObject(); }

void ConnectionInitializer::CreateNetworkObject() {
    if (Engine::KubrelNetwork) return;  // one per world
    const GameObject* prefab = KubrelNetworkPrefab.get();
    if (!prefab) {
        Log::Error("KubrelServer: The connection initializer has no network prefab; the world is not shared.");
        return;
    }
    Network::Instantiate(prefab->name, transform()->position(), transform()->rotation(), 0);
}

}  // namespace dravik
