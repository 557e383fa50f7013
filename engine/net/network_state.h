// engine/net/network_state.h
//
// What the Network facade keeps between frames, shared by its sending half
// (network.cpp) and its receiving half (network_delivery.cpp). Not for use
// outside engine/net.
#pragma once

#include "engine/core/rate_limited_log.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"

#include <map>
#include <memory>
#include <unordered_map>

namespace dravik::netdetail {

inline constexpr size_t kBufferPerPlayer = 8192;  // buffered entries one player may leave
inline constexpr size_t kHeldPerPeer = 16384;     // held messages before a peer is dropped
inline constexpr size_t kMaxReceivers = 16;       // components of one object hearing one call

struct Buffered {
    NetworkPlayer sender;
    NetworkViewID view;     // a call's view, a creation's first view
    uint32_t viewCount = 0; // creations: how many views it made
    int group = 0;
    bool creation = false;
    std::vector<uint8_t> frame;
};

struct Held {
    NetworkPlayer from;
    NetChannel channel = NetChannel::Reliable;
    int group = 0;
    std::vector<uint8_t> frame;
};

// A state stream the server holds to its next tick: only the latest counts.
struct PendingStream {
    NetworkViewID view;
    std::string method;
    std::vector<uint8_t> frame;
    RpcTarget target = RpcTarget::Others;
    NetworkPlayer player, except;
    int group = 0;
    uint8_t kind = 0;
    bool due = false;
};

// Which stream a call belongs to: its view and method.
struct StreamKey {
    NetworkViewID view;
    std::string_view method;
};

struct Creating {
    bool active = false;
    uint32_t next = 0, end = 0;
    NetworkPlayer owner, controller;
    int group = 0;
};

struct Receiver {
    Component* component = nullptr;
    const MethodEntry* entry = nullptr;
};

class NetState final : public NetSessionHandler {
public:
    std::unique_ptr<NetSession> session;
    NetSettings settings{};
    std::unordered_map<uint32_t, NetworkView*> views;
    Creating creating;
    uint32_t nextOwnView = 0;
    uint32_t sceneOrdinal = 0;  // order of the scene views of the level being loaded
    NetworkPlayer rangeOwner{-1};
    std::vector<Buffered> buffer;
    std::vector<Held> held;
    std::map<int32_t, size_t> heldPerPeer;
    uint32_t heldGroups[32] = {};
    uint32_t sendingOff = 0;                       // groups, bit per group
    std::map<int32_t, uint32_t> sendingOffFor;     // per player
    std::map<int32_t, uint32_t> receivingOffFrom;  // per player
    int prefix = 0;
    size_t bulkLane = 0;  // of the next Delivery::Bulk calls
    bool queueRunning = true;
    uint32_t groupPaused = 0;
    NetworkStats stats;
    std::vector<std::pair<std::string, uint8_t>> trafficKinds;  // method -> kind of its bytes
    std::vector<PendingStream> streams;  // kept between ticks, so their buffers are reused
    double nextStreamTick = 0;
    std::vector<uint8_t> out;
    NetArgPack packs[4];
    int packDepth = 0;
    // A failure found while starting, told at the next pump so the caller
    // has set its own state first.
    NetworkConnectionError pendingFailure = NetworkConnectionError::NoError;
    std::vector<std::pair<std::string, int>> nextAddresses;  // host record fallbacks
    std::string connectPassword;
    bool retryNext = false;
    bool natLogged = false;
    bool hooked = false;
    // Live objects each client created, by their first view: counted on
    // every peer, so a client checks its own cap before the server does.
    std::unordered_map<uint32_t, int32_t> creationOwners;  // first view id -> client
    std::unordered_map<int32_t, uint32_t> liveCreations;   // client -> its live creations
    RateLimitedLog refusals;  // lines a peer's creations cause, per player and reason

    // Old sessions live to the next pump: a handler may start a new session
    // while the old one is still polling.
    std::vector<std::unique_ptr<NetSession>> retired;
    NetSession& Fresh();
    bool Active() const { return session && session->active(); }
    bool Server() const { return session && session->isServer(); }
    bool Client() const { return session && session->isClient(); }
    NetworkPlayer Self() const { return session ? session->player() : NetworkPlayer(0); }
    bool SendingOn(NetworkPlayer to, int group) const;
    bool ReceivingOn(NetworkPlayer from, int group) const;

    // Receiving (network_delivery.cpp).
    void OnPlayerJoining(NetworkPlayer player) override;
    void OnPlayerConnected(NetworkPlayer player) override;
    void OnPlayerDisconnected(NetworkPlayer player) override;
    void OnConnectedToServer() override;
    void OnDisconnected(NetworkDisconnection reason) override;
    void OnFailedToConnect(NetworkConnectionError error) override;
    void OnPacket(NetworkPlayer from, std::span<const uint8_t> packet, NetChannel channel) override;
    void ReleaseHeld();
    void Process(NetworkPlayer from, NetMessageKind kind, std::span<const uint8_t> frame, NetChannel channel);
    void HandleCall(NetworkPlayer from, std::span<const uint8_t> frame, const DecodedCall& call, NetChannel channel);
    void HandleCreate(NetworkPlayer from, const DecodedCreate& create);
    void HandleDestroy(NetworkPlayer from, const DecodedDestroy& destroy);
    bool Blocked(int group) const { return !queueRunning || (groupPaused >> group & 1) || heldGroups[group] > 0; }
    void Hold(NetworkPlayer from, NetChannel channel, int group, std::span<const uint8_t> frame);
    void Malformed(NetworkPlayer from, const DecodeFailure& failure);

    // Shared by both halves (network.cpp).
    size_t FindReceivers(NetworkView& view, std::string_view method, Receiver* out) const;
    bool Allowed(const RemoteCallPolicy& policy, NetworkPlayer sender, const NetworkView& view, RpcTarget target,
                 NetworkPlayer player, std::string_view method);
    bool RunLocal(const Receiver* receivers, size_t count, NetArgPack& pack, std::string_view method,
                  const NetworkMessageInfo& info);
    // Server: sends a whole frame to every player the target names but
    // `except`; a state stream waits for the next tick (HoldStream).
    void Deliver(std::span<const uint8_t> frame, RpcTarget target, NetworkPlayer player, NetworkPlayer except,
                 int group, NetChannel channel, uint8_t kind = 0, const StreamKey* stream = nullptr);
    void HoldStream(std::span<const uint8_t> frame, RpcTarget target, NetworkPlayer player, NetworkPlayer except,
                    int group, uint8_t kind, const StreamKey& stream);
    void SendDueStreams();
    uint8_t KindOf(std::string_view method) const;
    void AddToBuffer(Buffered entry);
    void DropFromBuffer(NetworkViewID view);
    GameObject* Spawn(GameObject* original, const DecodedCreate& create);
    // Why `client` may not create `original` now; "" when it may.
    std::string ClientMayNotCreate(const GameObject& original, NetworkPlayer client) const;
    void RefuseCreation(std::string_view templateName, NetworkPlayer from, const std::string& why);
    void DestroyLocal(NetworkView& view);
    void UnregisterViewOf(NetworkView& view);
    void ClearSessionState();
};

NetState& S();
// Lines about a peer's bad bytes are capped per second, so a flood cannot fill the log.
void RateLimitedWarning(const std::string& text);
bool TargetIncludesServer(RpcTarget target, NetworkPlayer player);

}  // namespace dravik::netdetail
