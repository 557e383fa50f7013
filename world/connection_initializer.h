// world/connection_initializer.h
//
// The optional scene component that starts a host or joins one on the
// level's first frame, and makes the shared world's network object once a
// server runs, through networked creation so every peer gets it. A host
// that started in the menu makes it at the end of the level's first frame
// in which the game flow's load no longer holds the network.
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
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // This level makes its own connection and it is not up yet: a shared
    // world waits for it instead of filling itself locally. A level joined
    // or hosted from the menu, or played offline, never waits.
    static bool JoinPending() { return joinPending; }
    void OnServerInitialized();

    void StartServer();
    void ConnectToServer();

private:
    Routine FirstEndOfFrame();
    void CreateNetworkObject();
    static inline bool joinPending = false;
};

}  // namespace dravik
