// engine/net/network.h
//
// The game's one network: a server or client session bound to the scene.
// It pumps in the frame's Network phase and flushes in its Flush phase,
// delivers remote calls to the views' components (checking who may send
// what), creates and destroys networked objects, keeps the buffer replayed
// to late joiners, and holds incoming messages while the queue is paused.
// Notifications reach every active component as messages by name, so a
// component hears one by listing it in DRAVIK_METHODS:
//   OnServerInitialized(), OnPlayerConnected(NetworkPlayer),
//   OnPlayerDisconnected(NetworkPlayer), OnConnectedToServer(),
//   OnDisconnectedFromServer(NetworkDisconnection),
//   OnFailedToConnect(NetworkConnectionError),
//   OnFailedToConnectToMasterServer(NetworkConnectionError),
//   OnMasterServerEvent(MasterServerEvent).
#pragma once

#include "engine/net/net_codec.h"
#include "engine/net/net_session.h"
#include "engine/net/network_player.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

class GameObject;
class NetworkView;
struct HostData;

// What the network counts, for tests and the stats file.
struct NetworkStats {
    uint64_t callsSent = 0;
    uint64_t callsReceived = 0;
    uint64_t callsRelayed = 0;
    uint64_t unknownView = 0;   // calls for a view that is gone (usual after a destroy)
    uint64_t malformed = 0;
    uint64_t refused = 0;
    uint64_t droppedPrefix = 0;
};

class Network {
public:
    // Port 0 takes a free port (see listenPort()). useNat is logged once and
    // ignored: there is no punch-through.
    static NetworkConnectionError InitializeServer(int maxConnections, int port, bool useNat);
    static NetworkConnectionError Connect(std::string_view address, int port, std::string_view password = {});
    // Tries the record's addresses in turn.
    static NetworkConnectionError Connect(const HostData& host, std::string_view password = {});
    static void Disconnect();
    static void CloseConnection(NetworkPlayer player, bool sendDisconnectionNotification);
    static bool HavePublicAddress();

    static NetworkPlayer player();
    static const std::vector<NetworkPlayer>& connections();
    static bool isServer();
    static bool isClient();
    static bool isNetworked() { return isServer() || isClient(); }  // host or client, not offline
    static int listenPort();
    static std::string IpAddress(NetworkPlayer player);
    static int Port(NetworkPlayer player);
    static int GetAveragePing(NetworkPlayer player);
    static NetTraffic Traffic(NetworkPlayer player);  // payload bytes with that peer (a client: its server)
    static uint64_t QueuedBytes(NetworkPlayer player);  // sent to that peer and not yet acknowledged
    // Calls with Delivery::Bulk go on the bulk lane last chosen here; calls
    // on one lane keep their order (NetSession).
    static void SetBulkLane(size_t lane);
    // To that peer on a bulk lane: bytes queued ever, and those acknowledged
    // with all before them.
    static uint64_t BulkQueued(NetworkPlayer player, size_t lane);
    static uint64_t BulkAcknowledged(NetworkPlayer player, size_t lane);
    // Bytes of calls to `method` count under `kind` (1 to kTrafficKinds - 1)
    // in Traffic's split; every other call's count as 0.
    static void CountTrafficAs(std::string_view method, uint8_t kind);
    static NetSettings& settings();  // bind address, timeouts; read at the next start

    static inline std::string incomingPassword;
    static inline int maxConnections = 0;

    // Creation and destruction across the network.
    static GameObject* Instantiate(std::string_view templateName, const glm::vec3& position,
                                   const glm::quat& rotation, int group);
    // The same, naming the player that controls it (the host making a
    // player's character). Only the server may name another controller.
    static GameObject* Instantiate(std::string_view templateName, const glm::vec3& position,
                                   const glm::quat& rotation, int group, NetworkPlayer controller);
    static void Destroy(NetworkView* view);
    static void Destroy(GameObject* object);
    static void Destroy(NetworkViewID view);
    static void DestroyPlayerObjects(NetworkPlayer player);

    // The buffer (server only: a client asking is refused with a line).
    static void RemoveRPCs(NetworkPlayer player);
    static void RemoveRPCs(NetworkPlayer player, int group);
    static void RemoveRPCs(NetworkViewID view);
    static void RemoveRPCsInGroup(int group);
    static size_t BufferedCount();

    // Groups, prefix and pause.
    static void SetSendingEnabled(int group, bool on);
    static void SetSendingEnabled(NetworkPlayer player, int group, bool on);
    static void SetReceivingEnabled(NetworkPlayer player, int group, bool on);
    static int levelPrefix();
    static void SetLevelPrefix(int prefix);
    static bool isMessageQueueRunning();
    static void SetMessageQueueRunning(bool on);
    static void SetMessageQueueRunning(int group, bool on);

    static const NetworkStats& stats();

    // Frame internals and tests.
    static void Pump();
    static void FlushSends();
    static void Reset();  // closes everything and forgets every setting
    static void SendCall(NetworkView& view, std::string_view method, RpcTarget target, NetworkPlayer player,
                         const ArgRef* args, size_t count);
    // Hands whole message frames to the session as they are, past every
    // local check: how the tests play a client that writes its own bytes.
    // False when there is no session.
    static bool SendRawFrames(NetworkPlayer to, std::span<const uint8_t> frames, NetChannel channel);
    static void RegisterView(NetworkView& view);
    static void UnregisterView(NetworkView& view);
    static NetworkView* FindView(NetworkViewID id);
    // Sends a notification by name to every active component.
    static void Notify(std::string_view message, const ArgRef* arg);
};

// The ids a player may give the views it creates (players up to
// kMaxPlayerId, so no range reaches the scene views).
inline constexpr uint32_t kViewsPerPlayer = 1u << 20;
inline constexpr uint32_t FirstViewOf(NetworkPlayer p) { return (static_cast<uint32_t>(p.id) + 1) * kViewsPerPlayer; }
// Scene views: (build index, order in the file), equal on every peer.
inline constexpr uint32_t kSceneViewBase = 0x80000000u;

// Registers NetworkView for scene files and plugs the pump and the flush
// into the frame; once, at start-up.
void RegisterNetTypes();

}  // namespace dravik
