// engine/net/master_server.h
//
// The game's client of dravik-master: registers the running server under a
// game type, keeps the registration fresh, and fetches host lists. Results
// come back as notifications by name to every active component:
// OnMasterServerEvent(MasterServerEvent) and
// OnFailedToConnectToMasterServer(NetworkConnectionError).
#pragma once

#include "engine/net/master_protocol.h"
#include "engine/net/net_session.h"

#include <string>
#include <string_view>
#include <vector>

namespace dravik {

enum class MasterServerEvent : uint8_t {
    RegistrationSucceeded,
    RegistrationFailedGameType,  // type or name empty or over its cap
    RegistrationFailedGameName,
    RegistrationFailedNoServer,  // this peer is not a server, or the master refused
    HostListReceived,            // also for an empty list
};
const char* MasterServerEventName(MasterServerEvent event);

class MasterServer {
public:
    // "HOST:PORT" from --master, else DRAVIK_MASTER, else 127.0.0.1:25100.
    static void SetAddress(std::string_view hostAndPort);  // false text is logged and ignored
    static void UseDefaultAddress();
    static const std::string& ipAddress();
    static int port();
    static bool ParseAddress(std::string_view text, std::string& host, int& port);

    static void RegisterHost(std::string_view gameType, std::string_view gameName, std::string_view comment = {});
    static void UnregisterHost();
    static void RequestHostList(std::string_view gameType);
    static std::vector<HostData> PollHostList();
    static void ClearHostList();
    static bool isRegistered();

    // Network internals: the server closed (its registration goes), the pump, tests.
    static void OnServerClosed();
    static void Pump();
    static void Reset();
};

}  // namespace dravik
