// engine/net/net_session.h
//
// One ENet host playing server or client: sockets, the handshake (protocol
// version, password, connection limit, the id), per-peer send queues flushed
// once a frame, and the notifications a link produces. It knows nothing of
// views or scenes: the Network facade runs one for the game, benchmarks and
// the load test run many in one process. ENet types stay inside the .cpp.
#pragma once

#include "engine/net/net_codec.h"
#include "engine/net/network_player.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

enum class NetworkConnectionError : uint8_t {
    NoError,
    ConnectionFailed,     // no answer, refused, or the connect timeout passed
    ServerFull,
    InvalidPassword,
    IncompatibleVersion,
    AlreadyConnected,
    CreateSocketFailed,   // InitializeServer could not bind
};
const char* NetworkConnectionErrorName(NetworkConnectionError error);

enum class NetworkDisconnection : uint8_t { LocalClose, ServerClosed, Kicked, Lost };
const char* NetworkDisconnectionName(NetworkDisconnection reason);

// Bulk is reliable like Reliable, but apart from it, in kBulkLanes lanes
// each ordered within itself: a packet lost on one holds nothing back on
// another. What goes on Bulk must not need to keep its place among the
// messages of other lanes (a peer that has only the first two channels
// gets it on Reliable). Receivers see every lane as Bulk.
//
// Urgent is reliable and ordered within itself, apart from the rest, and
// its packets go a second time one service later unless acknowledged by
// then: on a lossy link a lost packet of it then costs a frame, not a
// resend's round trip. It comes after the bulk lanes, so a peer with fewer
// channels gets it on Reliable.
enum class NetChannel : uint8_t { Reliable = 0, StateStream = 1, Bulk = 2, Urgent = 6 };
inline constexpr size_t kBulkLanes = 4;
static_assert(static_cast<size_t>(NetChannel::Urgent) == static_cast<size_t>(NetChannel::Bulk) + kBulkLanes);
constexpr NetChannel BulkLane(size_t lane) {
    return static_cast<NetChannel>(static_cast<size_t>(NetChannel::Bulk) + lane % kBulkLanes);
}

// Ids are never reused in a session; each id owns a range of 2^20 view ids
// below the scene views, which leaves room for this many joins.
inline constexpr int32_t kMaxPlayerId = 2046;
// What one session can hold at once (ENet's peer ids are 12 bits).
inline constexpr int kMaxSessionConnections = 4091;

// Sent bytes are counted apart by kind: labels the caller gives each send
// (0 is "other"), so a host can say where its bandwidth goes.
inline constexpr size_t kTrafficKinds = 8;

// Payload bytes exchanged with one peer over its link (ENet's own headers
// and acknowledgements not counted).
struct NetTraffic {
    uint64_t bytesSent = 0;
    uint64_t bytesReceived = 0;
    uint64_t bytesSentByKind[kTrafficKinds] = {};
};

struct NetSettings {
    std::string bindAddress = "0.0.0.0";  // servers; tests use 127.0.0.1
    uint32_t connectTimeoutMs = 5000;     // an attempt with no answer ends in ConnectionFailed
    uint32_t peerTimeoutMs = 10000;       // a silent peer is lost after this long
    // A reliable packet unacknowledged this long past the link's mean round
    // trip goes again (doubling at each further try, as ENet does). ENet
    // alone waits four deviations of the round trip; on a home link with
    // jitter that is most of a round trip more, and every packet lost on an
    // ordered channel holds back all behind it that long. A late
    // acknowledgement only costs the packet twice. 0: ENet's own margin.
    uint32_t resendMarginMs = 30;
    // 2: message lengths, view ids and argument lengths are variable-length
    // and empty header fields are left out.
    uint32_t protocolVersion = 2;
    // Bytes queued for one peer and not yet acknowledged (or, unreliable,
    // not yet sent). A peer that stays over the cap this long is dropped:
    // one that stopped reading must not grow the host without bound.
    uint64_t queueCapBytes = 8u << 20;
    uint32_t queueOverCapMs = 10000;
    // One Poll hands on what arrived for at most this long (ms); the rest
    // waits, in order, for the next: a burst of requests from every client
    // at once must not take a frame. 0: no limit.
    uint32_t pollBudgetMs = 6;
    // A server sends each view's state stream at most this often a second
    // (its latest value; never more often than the frame). 0: every frame.
    float stateStreamRate = 20.f;
    // Objects one client may keep alive that it created across the network;
    // past it the server refuses its creations, and the client itself does
    // first. The fastest gun fires every 0.09 s and each shot's tracers live
    // 2 s, plus the time the owner's destroy takes to reach the host: about
    // 30 shots alive at once, and 12 rays a shot fit: 384.
    uint32_t maxClientCreations = 384;
    // Joins a session takes in its life: a game's ids own view ranges; a
    // peer without views (the master server) may raise it.
    int32_t maxPlayerId = kMaxPlayerId;
    // Servers: let other sessions of this process listen on the same port
    // (the kernel keeps each sender on one of them).
    bool sharePort = false;
};

// What a session reports from Poll. Every call happens on the polling thread.
class NetSessionHandler {
public:
    virtual ~NetSessionHandler() = default;
    // Server: a client passed the handshake; its Welcome is queued. Whatever
    // the handler sends now reaches the client before the replay ends.
    virtual void OnPlayerJoining(NetworkPlayer player) {}
    virtual void OnPlayerConnected(NetworkPlayer player) {}
    virtual void OnPlayerDisconnected(NetworkPlayer player) {}
    virtual void OnConnectedToServer() {}
    virtual void OnDisconnected(NetworkDisconnection reason) {}
    virtual void OnFailedToConnect(NetworkConnectionError error) {}
    // Game messages (calls, creations, destructions) of one packet from `from`.
    virtual void OnPacket(NetworkPlayer from, std::span<const uint8_t> packet, NetChannel channel) {}
};

class NetSession {
public:
    explicit NetSession(NetSettings settings = {});
    ~NetSession();
    NetSession(const NetSession&) = delete;
    NetSession& operator=(const NetSession&) = delete;

    // Port 0 takes a free port; port() reports it.
    NetworkConnectionError InitializeServer(int maxConnections, int port, std::string_view password = {});
    NetworkConnectionError Connect(std::string_view address, int port, std::string_view password = {});
    // Ends every link: a server says goodbye to each client, a client to its server.
    void Disconnect();
    void CloseConnection(NetworkPlayer player, bool sendDisconnectionNotification);

    // Queues complete messages for one peer (the server for a client),
    // counted under `kind`. Unknown players are ignored; so are state
    // streams to a peer over its queue cap, which only a fresh one is worth.
    void Send(NetworkPlayer to, std::span<const uint8_t> messages, NetChannel channel, uint8_t kind = 0);
    void Flush();                       // queued sends go out as packets
    void Poll(NetSessionHandler& handler, int waitMs = 0);
    // Sleeps until one of the sessions has something to read, at most waitMs.
    static void WaitForAny(std::span<NetSession* const> sessions, int waitMs);

    bool isServer() const { return serving; }
    bool isClient() const { return connected && !serving; }
    bool isConnecting() const { return connecting; }
    bool active() const { return serving || connected || connecting; }
    NetworkPlayer player() const { return self; }
    const std::vector<NetworkPlayer>& connections() const { return joined; }  // join order
    bool HasPlayer(NetworkPlayer p) const;
    int port() const { return boundPort; }
    int maxConnections() const { return limit; }
    std::string IpAddress(NetworkPlayer p) const;
    int Port(NetworkPlayer p) const;
    int GetAveragePing(NetworkPlayer p) const;  // ms, -1 when unknown
    // With one connected peer (a client's server, whatever `p`); zero when unknown.
    NetTraffic Traffic(NetworkPlayer p) const;
    // What waits for that peer: queued here, or handed to ENet and not yet
    // acknowledged (reliable) or sent (unreliable). Zero when unknown.
    uint64_t QueuedBytes(NetworkPlayer p) const;
    // Bytes for that peer on one bulk lane: every one ever queued, and those
    // the peer has acknowledged together with every one before them. A
    // message whose end is acknowledged has reached the peer, ahead of
    // whatever is sent to it from now on.
    uint64_t BulkQueued(NetworkPlayer p, size_t lane) const;
    uint64_t BulkAcknowledged(NetworkPlayer p, size_t lane) const;
    NetSettings& settings() { return config; }

private:
    struct Impl;
    struct Peer;
    Peer* FindPeer(NetworkPlayer p) const;
    void HandleConnect(void* event, NetSessionHandler& handler);
    void HandleReceive(void* event, NetSessionHandler& handler);
    void HandleDisconnect(void* event, NetSessionHandler& handler);
    void HandleHello(Peer& peer, std::span<const uint8_t> body, NetSessionHandler& handler);
    void HandleControl(Peer& peer, NetMessageKind kind, std::span<const uint8_t> body, NetSessionHandler& handler);
    void SendControl(Peer& peer, NetMessageKind kind, uint8_t value, int32_t id = 0);
    void DropPeer(Peer& peer);
    // Logs within the flood rule; true when the peer is to be cut off.
    bool MalformedBeforeJoining(Peer& peer, const DecodeFailure& failure);
    void DropOverCap(NetSessionHandler& handler);
    void ShortenResendWaitsOfAll();
    void Close();

    NetSettings config;
    std::unique_ptr<Impl> impl;
    std::vector<NetworkPlayer> joined;
    NetworkPlayer self;
    int32_t nextId = 1;
    int limit = 0;
    int boundPort = 0;
    bool serving = false;
    bool connected = false;
    bool connecting = false;
    uint64_t connectDeadlineMs = 0;
    uint64_t generation = 0;  // moves on at every Close: a handler may close us mid-poll
    std::string password;
    std::vector<uint8_t> scratch;
};

}  // namespace dravik
