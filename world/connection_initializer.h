// world/connection_initializer.h
//
// The optional scene component that starts a host or joins one on the
// level's first frame, and makes the shared world's network object once a
// server runs, through networked creation so every peer gets it.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"

#include <string>

namespace dravik {

class ConnectionInitializer : public Component {
    DRAVIK_COMPONENT(ConnectionInitializer, Component)
public:
    Ref<GameObject> KubrelNetworkPrefab;  // network view, KubrelServer and KubrelClient
    bool ConnectToServerOnAwake = false;
    bool StartServerOnAwake = false;      // wins over connecting
    std::string ServerIP;
    std::string ServerPassword;
    int Port = 0;
    int MaxConnections = 0;
    bool UseNat = false;

    static void Reflect(Reflector<ConnectionInitializer>& r);
    void Start() override;
    void OnServerInitialized();

    void StartServer();
    void ConnectToServer();

private:
    Routine FirstEndOfFrame();
    void CreateNetworkObject();
};

}  // namespace dravik
