/*
 * Runs one multiplayer session over ENet, either as a server holding many links or as a client
 * with a single link to its server. Send and SendControl append framed messages to per-channel
 * buffers, and Flush turns each non-empty buffer into one packet. Poll services the socket and
 * passes events to the Handle functions, which run the handshake and call the handler. A client
 * says Hello, and the server replies Refuse, or Welcome followed by replayed state and ReplayDone.
 * Handler calls may close the session, so code that runs on after one first checks generation, the
 * host or the link.
 */
#include "engine/net/net_session.h"

#include "engine/core/log.h"
#include "engine/net/bulk_lanes.h"
#include "engine/net/flood_guard.h"
#include "engine/net/resend_waits.h"

#include <enet/enet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace dravik {

namespace {
// Spare peer slots past the limit, so a client over it is told ServerFull
// instead of hearing nothing.
constexpr int kSparePeers = 4;
// Bulk lanes start at this channel and run for kBulkLanes channels; lane n travels on channel
// kBulk + n.
constexpr size_t kBulk = static_cast<size_t>(NetChannel::Bulk);
constexpr size_t kUrgent = static_cast<size_t>(NetChannel::Urgent);
// Buffers and ENet channels are both counted from Urgent, so it has to stay the highest channel
// value.
constexpr size_t kChannels = kUrgent + 1;
// Big socket buffers keep a burst of chunk data from overflowing the kernel queue.
constexpr int kSocketBuffer = 4 * 1024 * 1024;
// Reliable bytes in flight per peer. ENet's own cap (64 KiB) holds a
// loopback or LAN link to one window per round trip; chunk data wants more.
constexpr enet_uint32 kReliableWindow = 1024 * 1024;
// Disconnect data: why a link ends, for a peer that never got our last message.
constexpr uint32_t kDataGoodbye = 1;      // + NetworkDisconnection
// Starts at 100 so one number can carry either kind of reason: 1 to 99 is a goodbye, 100 and up a
// refusal. Plain 0, which ENet reports when a link times out, is neither.
constexpr uint32_t kDataRefused = 100;    // + NetworkConnectionError

// ENet frees a packet once it is acknowledged (reliable) or sent
// (unreliable); the bytes it held leave the peer's queue then.
void ReleaseQueued(ENetPacket* packet) {
    // Flush stores the link's counter here. It points into Impl::handed and not into the Peer,
    // which may already have been freed.
    auto* handed = static_cast<Handed*>(packet->userData);
    if (!handed) return;
    // Clamped because the counter is unsigned: taking 1500 from 1200 must give 0, not wrap to a
    // huge queue that would get the player dropped.
    handed->bytes -= std::min<uint64_t>(handed->bytes, packet->dataLength);
    // At most one lane owns the packet, so the search stops at the first that releases it; packets
    // from other channels match none.
    for (LaneAcks& lane : handed->lanes)
        if (lane.Release(packet)) return;
}

// ENet refuses to make a host with more peers than its protocol can number, so the largest session
// plus its spare slots is checked at compile time.
static_assert(kMaxSessionConnections + kSparePeers <= ENET_PROTOCOL_MAXIMUM_PEER_ID);

// ENet binds its socket as it makes the host; a shared port must be asked
// for before the bind, so that host is made unbound and bound here.
ENetHost* CreateListeningHost(const ENetAddress& address, int slots, bool sharePort) {
    // The two zeros leave bandwidth unlimited in both directions.
    if (!sharePort) return enet_host_create(&address, static_cast<size_t>(slots), kChannels, 0, 0);
    ENetHost* host = enet_host_create(nullptr, static_cast<size_t>(slots), kChannels, 0, 0);
    if (!host) return nullptr;
    const int on = 1;
    // Needs the unbound socket: SO_REUSEPORT has no effect on a bind that has already happened. If
    // either step fails the host is destroyed, so the caller gets a bound host or null.
    if (::setsockopt(host->socket, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0 ||
        enet_socket_bind(host->socket, &address) != 0) {
        enet_host_destroy(host);
        return nullptr;
    }
    // ENet fills this in only when it is given the address at creation.
    host->address = address;
    return host;
}

// Steady time, so deadlines and over-cap periods don't jump when the system clock is changed. Only
// differences between two readings mean anything.
uint64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// ENet's start-up is global to the process, so however many sessions are made, on whatever
// threads, it runs once. A failure is logged and construction goes on.
void InitEnet() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() != 0) Log::Error("Net: ENet failed to initialise");
    });
}
}  // namespace

const char* NetworkConnectionErrorName(NetworkConnectionError error) {
    switch (error) {
        case NetworkConnectionError::NoError: return "NoError";
        case NetworkConnectionError::ConnectionFailed: return "ConnectionFailed";
        case NetworkConnectionError::ServerFull: return "ServerFull";
        case NetworkConnectionError::InvalidPassword: return "InvalidPassword";
        case NetworkConnectionError::IncompatibleVersion: return "IncompatibleVersion";
        case NetworkConnectionError::AlreadyConnected: return "AlreadyConnected";
        case NetworkConnectionError::CreateSocketFailed: return "CreateSocketFailed";
    }
    // Reached by a number that was cast to the enum without matching an enumerator, which can
    // happen with a refusal taken from disconnect data.
    return "Unknown";
}

const char* NetworkDisconnectionName(NetworkDisconnection reason) {
    switch (reason) {
        case NetworkDisconnection::LocalClose: return "LocalClose";
        case NetworkDisconnection::ServerClosed: return "ServerClosed";
        case NetworkDisconnection::Kicked: return "Kicked";
        case NetworkDisconnection::Lost: return "Lost";
    }
    return "Unknown";
}

// Our side of one link. The ENet peer's data pointer leads back here, so that pointer must be
// cleared before a Peer is freed. On a server it exists from the ENet connect, before the Hello is
// accepted.
struct NetSession::Peer {
    ENetPeer* peer = nullptr;
    // Stays -1 on a server until the Hello is accepted; a client's link gets 0, the server's own
    // id.
    NetworkPlayer id{-1};
    bool welcomed = false;  // handshake done (for a client: the server welcomed us)
    bool closing = false;   // we asked for the disconnect; its event is no news
    int goodbye = -1;       // reason the other side gave, if it said one
    int refusal = -1;       // error the server refused us with
    // Framed messages waiting for Flush, one buffer per ENet channel.
    std::vector<uint8_t> out[kChannels];
    NetTraffic traffic;
    FloodGuard::PeerCount malformed;  // before joining
    Handed* handed = nullptr;  // what ENet still holds for this link, in Impl::handed
    // Kept by DropOverCap, and read by Send to hold back state updates.
    uint64_t overCapSince = 0;   // ms; 0 while under the queue cap
    enet_uint32 resendsSetAt = 0;  // ENet time: what was sent before then has our resend wait
};

struct NetSession::Impl {
    ENetHost* host = nullptr;
    FloodGuard guard;
    std::vector<std::unique_ptr<Peer>> peers;
    Peer* server = nullptr;  // a client's link
    // One counter per ENet peer slot; its packets point here, so a packet
    // freed after its Peer is gone still finds a live counter.
    std::vector<Handed> handed;

    // Sizes the counters once per host. The vector must not grow or shrink while the host lives,
    // because packets and Peers keep raw pointers into it.
    void Adopt(ENetHost* made) {
        host = made;
        handed.assign(made->peerCount, Handed{});
    }
    Handed* Slot(ENetPeer* peer) {
        // ENet keeps its peers in one array, so the pointer difference is the slot number: the
        // third peer gives index 2.
        Handed* slot = &handed[static_cast<size_t>(peer - host->peers)];
        *slot = {};  // a reused slot: ENet freed the old link's packets when it reset it
        return slot;
    }
};

NetSession::NetSession(NetSettings settings) : config(std::move(settings)), impl(std::make_unique<Impl>()) {
    InitEnet();
}

NetSession::~NetSession() { Disconnect(); }

NetworkConnectionError NetSession::InitializeServer(int maxConnections, int port, std::string_view serverPassword) {
    // A session plays one role at a time; Disconnect must come before another start.
    if (active()) return NetworkConnectionError::AlreadyConnected;
    ENetAddress address{};
    // Port 0 passes on purpose here, unlike in Connect: the system then picks a free port.
    if (enet_address_set_host_ip(&address, config.bindAddress.c_str()) != 0 || port < 0 || port > 65535) {
        Log::Error("Net: cannot listen on {}:{}: bad address", config.bindAddress, port);
        return NetworkConnectionError::CreateSocketFailed;
    }
    address.port = static_cast<enet_uint16>(port);
    if (maxConnections > kMaxSessionConnections) {
        Log::Error("Net: cannot listen on {}:{}: {} connections are over a session's {}", config.bindAddress, port,
                   maxConnections, kMaxSessionConnections);
        return NetworkConnectionError::CreateSocketFailed;
    }
    // With a maximum of 8 there are 12 slots, so clients 9 to 12 can still connect and hear
    // ServerFull. A maximum of 0 gives 5 slots and a limit of 0, so every valid Hello is refused.
    const int slots = std::max(1, maxConnections) + kSparePeers;
    ENetHost* host = CreateListeningHost(address, slots, config.sharePort);
    if (!host) {
        Log::Error("Net: cannot listen on {}:{}: address in use", config.bindAddress, port);
        return NetworkConnectionError::CreateSocketFailed;
    }
    // ENet turns away packets above this size when sending and when receiving; the 64 bytes are
    // headroom over the message cap.
    host->maximumPacketSize = netcaps::kMessage + 64;
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, kSocketBuffer);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, kSocketBuffer);
    ENetAddress bound{};
    // Asks the socket for its real port, which is the only way to learn it when port 0 was
    // requested.
    enet_socket_get_address(host->socket, &bound);
    impl->Adopt(host);
    boundPort = bound.port;
    limit = std::max(0, maxConnections);
    password = std::string(serverPassword);
    serving = true;
    // The server is player 0 and clients count up from 1. Ids are not reused while the server
    // runs, so a stale id can't come to mean a newer player.
    self = NetworkPlayer(0);
    nextId = 1;
    return NetworkConnectionError::NoError;
}

// Only starts the attempt. NoError means a connect request is queued; the outcome reaches the
// handler through later Poll calls, so the caller has to keep polling.
NetworkConnectionError NetSession::Connect(std::string_view addressText, int port, std::string_view serverPassword) {
    if (active()) return NetworkConnectionError::AlreadyConnected;
    ENetAddress address{};
    const std::string host(addressText);
    // A numeric address is tried first; only if that fails is the text looked up as a host name,
    // which can block on DNS.
    if ((enet_address_set_host_ip(&address, host.c_str()) != 0 && enet_address_set_host(&address, host.c_str()) != 0) ||
        port <= 0 || port > 65535)
        return NetworkConnectionError::ConnectionFailed;
    address.port = static_cast<enet_uint16>(port);
    ENetHost* made = enet_host_create(nullptr, 1, kChannels, 0, 0);
    if (!made) return NetworkConnectionError::CreateSocketFailed;
    impl->Adopt(made);
    impl->host->maximumPacketSize = netcaps::kMessage + 64;
    enet_socket_set_option(impl->host->socket, ENET_SOCKOPT_RCVBUF, kSocketBuffer);
    enet_socket_set_option(impl->host->socket, ENET_SOCKOPT_SNDBUF, kSocketBuffer);
    ENetPeer* peer = enet_host_connect(impl->host, &address, kChannels, 0);
    if (!peer) {
        // The host already exists at this point, so Close is needed to free it and leave the
        // session ready for another try.
        Close();
        return NetworkConnectionError::ConnectionFailed;
    }
    auto link = std::make_unique<Peer>();
    link->peer = peer;
    link->handed = impl->Slot(peer);
    link->id = NetworkPlayer(0);
    // Events carry only the ENet peer, so this pointer is how the handlers find the link again.
    peer->data = link.get();
    impl->server = link.get();
    impl->peers.push_back(std::move(link));
    password = std::string(serverPassword);
    connecting = true;
    // Covers the whole handshake up to Welcome, not just the ENet connect, since connecting is
    // cleared only there.
    connectDeadlineMs = NowMs() + config.connectTimeoutMs;
    return NetworkConnectionError::NoError;
}

// Finds only links whose handshake is done, so the public calls that go through it treat a player
// still joining as absent. The pointer is good until that link is dropped or the session closes.
NetSession::Peer* NetSession::FindPeer(NetworkPlayer p) const {
    for (const auto& peer : impl->peers)
        if (peer->id == p && peer->welcomed) return peer.get();
    return nullptr;
}

bool NetSession::HasPlayer(NetworkPlayer p) const {
    // Our own id counts as present only while the session is active; joined holds the accepted
    // clients and is filled only on a server.
    return p == self ? active() : std::find(joined.begin(), joined.end(), p) != joined.end();
}

std::string NetSession::IpAddress(NetworkPlayer p) const {
    const Peer* peer = FindPeer(p);
    if (!peer) return p == self && serving ? config.bindAddress : "";
    char text[64] = {};
    enet_address_get_host_ip(&peer->peer->address, text, sizeof text);
    return text;
}

int NetSession::Port(NetworkPlayer p) const {
    const Peer* peer = FindPeer(p);
    return peer ? peer->peer->address.port : (p == self ? boundPort : 0);
}

int NetSession::GetAveragePing(NetworkPlayer p) const {
    const Peer* peer = FindPeer(p);
    // ENet's smoothed round trip in milliseconds; -1 means there is no such link, which includes
    // asking about ourselves.
    return peer ? static_cast<int>(peer->peer->roundTripTime) : -1;
}

NetTraffic NetSession::Traffic(NetworkPlayer p) const {
    // A client has one link, so the player argument is ignored there and the figures are available
    // even before Welcome.
    const Peer* peer = impl->server && isClient() ? impl->server : FindPeer(p);
    return peer ? peer->traffic : NetTraffic{};
}

// Counts bytes in both places they can wait: packets ENet has not yet freed, and buffers Flush has
// not yet taken. With 3000 in ENet and 500 buffered the answer is 3500.
uint64_t NetSession::QueuedBytes(NetworkPlayer p) const {
    const Peer* peer = impl->server && isClient() ? impl->server : FindPeer(p);
    if (!peer) return 0;
    uint64_t queued = peer->handed->bytes;
    for (const auto& out : peer->out) queued += out.size();
    return queued;
}

uint64_t NetSession::BulkQueued(NetworkPlayer p, size_t lane) const {
    const Peer* peer = impl->server && isClient() ? impl->server : FindPeer(p);
    // Wraps a lane number past the end: kBulkLanes itself becomes lane 0, so the index stays
    // inside the lane array.
    lane %= kBulkLanes;
    // Counts unflushed bytes too, so the figure moves as soon as Send returns and Flush only
    // shifts bytes from one term to the other.
    return peer ? peer->handed->lanes[lane].sent + peer->out[kBulk + lane].size() : 0;
}

uint64_t NetSession::BulkAcknowledged(NetworkPlayer p, size_t lane) const {
    const Peer* peer = impl->server && isClient() ? impl->server : FindPeer(p);
    return peer ? peer->handed->lanes[lane % kBulkLanes].acked : 0;
}

// Only buffers; nothing leaves before a Flush. The span must hold whole framed messages, because
// the receiver splits each packet on its own. An unknown player or an empty span is ignored.
void NetSession::Send(NetworkPlayer to, std::span<const uint8_t> messages, NetChannel channel, uint8_t kind) {
    Peer* peer = impl->server && isClient() ? impl->server : FindPeer(to);
    if (!peer || messages.empty()) return;
    // While DropOverCap has the link marked as over its cap, new state updates are discarded so
    // they don't deepen the queue. The other channels still queue.
    if (channel == NetChannel::StateStream && peer->overCapSince != 0) return;
    // Kinds outside the table are counted under entry 0 rather than written past its end.
    peer->traffic.bytesSentByKind[kind < kTrafficKinds ? kind : 0] += messages.size();
    auto& out = peer->out[static_cast<size_t>(channel)];
    // A packet never passes the message cap: what is queued goes first.
    if (!out.empty() && out.size() + messages.size() > netcaps::kMessage) Flush();
    out.insert(out.end(), messages.begin(), messages.end());
}

void NetSession::Flush() {
    if (!impl->host) return;
    for (const auto& peer : impl->peers)
        for (size_t ch = 0; ch < kChannels; ++ch) {
            auto& out = peer->out[ch];
            if (out.empty()) continue;
            // StateStream alone goes unreliable: a lost packet there is not sent again, while
            // every other channel is resent until acknowledged.
            const bool reliable = ch != static_cast<size_t>(NetChannel::StateStream);
            peer->traffic.bytesSent += out.size();
            // ENet copies the bytes, which is why the buffer can be cleared and reused below.
            ENetPacket* packet = enet_packet_create(out.data(), out.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
            if (packet) {
                Handed& handed = *peer->handed;
                // Counted before the send, and the callback is set before it too. If the send
                // fails, destroying the packet runs ReleaseQueued and takes the same bytes off
                // again.
                handed.bytes += packet->dataLength;
                if (ch >= kBulk && ch < kBulk + kBulkLanes) handed.lanes[ch - kBulk].Sent(packet, packet->dataLength);
                packet->userData = peer->handed;
                packet->freeCallback = ReleaseQueued;
                // A link may have been set up with fewer channels than we use; what has no channel
                // of its own goes on channel 0 and keeps its reliable flag.
                const size_t onto = ch < peer->peer->channelCount ? ch : 0;
                if (enet_peer_send(peer->peer, static_cast<enet_uint8>(onto), packet) != 0) enet_packet_destroy(packet);
            }
            out.clear();
        }
    enet_host_flush(impl->host);
    // Must follow the flush, since only then are the new packets in ENet's sent list with a resend
    // wait to shorten.
    ShortenResendWaitsOfAll();
}

void NetSession::ShortenResendWaitsOfAll() {
    if (!impl->host) return;
    for (const auto& peer : impl->peers) {
        ShortenResendWaits(*peer->peer, config.resendMarginMs, peer->resendsSetAt);
        // Remembers how far this pass got, so the next one can tell newly sent packets from those
        // already adjusted.
        peer->resendsSetAt = impl->host->serviceTime;
    }
}

// Frames one control message and queues it on channel 0, behind whatever already waits there.
// Hello carries version and password, Welcome the id, ReplayDone nothing, and the others a single
// byte. The caller flushes if it can't wait.
void NetSession::SendControl(Peer& peer, NetMessageKind kind, uint8_t value, int32_t id) {
    scratch.clear();
    NetWriter w(scratch);
    w.Begin(kind);
    if (kind == NetMessageKind::Welcome) w.I32(id);
    else if (kind == NetMessageKind::Hello) w.U32(config.protocolVersion), w.Text(password);
    else if (kind != NetMessageKind::ReplayDone) w.U8(value);
    w.End();
    peer.out[0].insert(peer.out[0].end(), scratch.begin(), scratch.end());
}

// Sleeps until a session has something to read or the time is up, but reads nothing; each session
// still needs its own Poll. Sessions without a host are left out, and if none remain this is a
// plain sleep.
void NetSession::WaitForAny(std::span<NetSession* const> sessions, int waitMs) {
    std::vector<pollfd> fds;
    fds.reserve(sessions.size());
    for (const NetSession* s : sessions)
        if (s->impl->host) fds.push_back({s->impl->host->socket, POLLIN, 0});
    ::poll(fds.data(), fds.size(), waitMs);
}

void NetSession::Poll(NetSessionHandler& handler, int waitMs) {
    if (!impl->host) return;
    if (connecting && NowMs() > connectDeadlineMs) {
        // A silent host: the attempt ends here rather than hanging on.
        Close();
        handler.OnFailedToConnect(NetworkConnectionError::ConnectionFailed);
        return;
    }
    if (serving) {
        DropOverCap(handler);
        // A handler told of a dropped player may have closed the session.
        if (!impl->host) return;
    }
    ENetEvent event;
    int wait = waitMs;
    // With a wait of 10 ms and a budget of 5, no new event is taken after 15 ms and the rest stay
    // for the next call. A budget of 0 means no limit: the loop runs until no event is left.
    const uint64_t until = config.pollBudgetMs ? NowMs() + waitMs + config.pollBudgetMs : ~0ull;
    while (impl->host && (wait > 0 || NowMs() < until) && enet_host_service(impl->host, &event, wait) > 0) {
        // Only the first service may sleep; after one event the loop just drains what is ready.
        wait = 0;
        ShortenResendWaitsOfAll();  // what this service sent, before the next one looks
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: HandleConnect(&event, handler); break;
            case ENET_EVENT_TYPE_RECEIVE: HandleReceive(&event, handler); break;
            case ENET_EVENT_TYPE_DISCONNECT: HandleDisconnect(&event, handler); break;
            default: break;
        }
    }
    ShortenResendWaitsOfAll();
}

void NetSession::HandleConnect(void* raw, NetSessionHandler& handler) {
    ENetEvent& event = *static_cast<ENetEvent*>(raw);
    // The 0 keeps ENet's default retry limit. With a timeout of 10000 ms, an unanswered link can
    // be given up from 5000 ms on and is given up by 10000.
    enet_peer_timeout(event.peer, 0, config.peerTimeoutMs / 2, config.peerTimeoutMs);
    event.peer->windowSize = kReliableWindow;
    // ENet shrinks what a link may have in flight by its throttle whenever a
    // round trip comes in slower than the last: on a home link's jitter, and
    // behind a burst of chunk data, that takes the window down to a packet
    // a round trip. What a peer has in flight is capped by us instead (the
    // host's serve window, a client's open requests), so the throttle stays
    // open; the interval is ENet's own.
    enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
    if (!serving) {
        // Our link to the server is up: introduce ourselves.
        SendControl(*impl->server, NetMessageKind::Hello, 0);
        Flush();
        return;
    }
    // No id and no callback yet: the game learns of this client only once its Hello is accepted.
    auto peer = std::make_unique<Peer>();
    peer->peer = event.peer;
    peer->handed = impl->Slot(event.peer);
    event.peer->data = peer.get();
    impl->peers.push_back(std::move(peer));
}

void NetSession::HandleReceive(void* raw, NetSessionHandler& handler) {
    ENetEvent& event = *static_cast<ENetEvent*>(raw);
    Peer* peer = static_cast<Peer*>(event.peer->data);
    // ENet has handed the packet over to us, so each way out of this function must destroy it,
    // even after the host itself is gone.
    const std::span<const uint8_t> packet(event.packet->data, event.packet->dataLength);
    if (peer) peer->traffic.bytesReceived += packet.size();
    // Every lane between Bulk and Urgent is reported as Bulk, so the handler never sees lane
    // numbers.
    const NetChannel channel = event.channelID == kUrgent  ? NetChannel::Urgent
                               : event.channelID >= kBulk ? NetChannel::Bulk
                                                          : static_cast<NetChannel>(event.channelID);
    NetMessageSplitter split(packet);
    NetMessageKind kind;
    std::span<const uint8_t> body;
    size_t runStart = 0, offset = 0;
    // Close raises generation, so a changed value after a callback means the host, event.peer and
    // the Peer are all freed and must not be touched.
    const uint64_t gen = generation;
    auto closed = [&] {
        if (gen == generation) return false;
        enet_packet_destroy(event.packet);
        return true;
    };
    // Game messages go to the handler in runs; control messages between them
    // are handled here in their place, so the order of the packet holds.
    while (peer && split.Next(kind, body)) {
        const size_t frameSize = split.lastFrame().size();
        const bool control = kind == NetMessageKind::Hello || kind == NetMessageKind::Welcome ||
                             kind == NetMessageKind::Refuse || kind == NetMessageKind::Goodbye ||
                             kind == NetMessageKind::ReplayDone;
        if (control) {
            // Say 40 bytes of game messages, a 5-byte control message, then 30 more bytes. The
            // handler gets bytes 0 to 39, the control message is handled, runStart becomes 45, and
            // the last 30 go out after the loop. Game messages ahead of the handshake are skipped.
            if (offset > runStart && peer->welcomed) {
                handler.OnPacket(peer->id, packet.subspan(runStart, offset - runStart), channel);
                if (closed()) return;
                // The handler may have closed just this link, so the pointer is read again rather
                // than trusted; null means the Peer is gone.
                peer = static_cast<Peer*>(event.peer->data);
                if (!peer) break;
            }
            runStart = offset + frameSize;
            HandleControl(*peer, kind, body, handler);
            if (closed()) return;
            peer = static_cast<Peer*>(event.peer->data);  // a refusal may have dropped it
        }
        offset += frameSize;
    }
    // The rest (including any malformed tail, which the handler reports).
    // The handler may close the session: the peer is not looked at after it.
    bool cutOff = false;
    if (peer && peer->welcomed && runStart < packet.size())
        handler.OnPacket(peer->id, packet.subspan(runStart), channel);
    else if (peer && !peer->welcomed && split.failure())
        cutOff = MalformedBeforeJoining(*peer, split.failure());
    enet_packet_destroy(event.packet);
    if (cutOff) {
        // This call raises no disconnect event on our side, so the Peer has to be dropped here.
        enet_peer_disconnect_now(peer->peer, kDataRefused + static_cast<uint32_t>(NetworkConnectionError::ConnectionFailed));
        DropPeer(*peer);
    }
}

// Logs a bad packet from a link that has not joined and says whether that link must now be cut.
// The caller does the cutting, since it still holds the packet and the peer.
bool NetSession::MalformedBeforeJoining(Peer& peer, const DecodeFailure& failure) {
    const uint64_t now = NowMs();
    char text[64] = {};
    enet_address_get_host_ip(&peer.peer->address, text, sizeof text);
    const std::string_view address = text;
    // A negative result means this line is held back for now; otherwise it is the number of
    // earlier lines held back, which the message mentions.
    if (const int64_t held = impl->guard.Admit(address, "malformed", now); held >= 0)
        Log::Warning("Net: dropped malformed handshake from {}: {}{}", address, failure.Describe(),
                     FloodGuard::HeldBack(held));
    // Counted per link, while the log limit above goes by address, so silenced log lines still
    // count towards the cut.
    if (!FloodGuard::CountMalformed(peer.malformed, now)) return false;
    if (const int64_t held = impl->guard.Admit(address, "cut off", now); held >= 0)
        Log::Warning("Net: closed a link from {}: {} malformed messages within {} s before joining{}", address,
                     FloodGuard::kMalformedLimit, FloodGuard::kWindowMs / 1000, FloodGuard::HeldBack(held));
    return true;
}

void NetSession::HandleControl(Peer& peer, NetMessageKind kind, std::span<const uint8_t> body,
                               NetSessionHandler& handler) {
    NetReader r(body);
    uint8_t value = 0;
    if (kind == NetMessageKind::Hello) {
        // A repeated Hello from a joined player is ignored; it would otherwise get a second id.
        if (serving && !peer.welcomed) HandleHello(peer, body, handler);
    } else if (kind == NetMessageKind::Goodbye) {
        // Only noted: the link ends when ENet's disconnect event arrives, and HandleDisconnect
        // then uses the reason. The range check comes first because the number is later cast to
        // the enum.
        if (r.U8(value) && value <= uint8_t(NetworkDisconnection::Lost)) peer.goodbye = value;
    } else if (serving) {
        return;  // the rest only ever comes from a server
    } else if (kind == NetMessageKind::Welcome) {
        int32_t id;
        // Id 0 is the server's, so a client accepts only positive ids, and only once per link.
        if (!r.I32(id) || id <= 0 || peer.welcomed) return;
        self = NetworkPlayer(id);
        peer.welcomed = true;
        connected = true;
        connecting = false;
    } else if (kind == NetMessageKind::Refuse) {
        if (r.U8(value) && value > 0 && value <= uint8_t(NetworkConnectionError::AlreadyConnected)) peer.refusal = value;
    } else if (kind == NetMessageKind::ReplayDone && peer.welcomed) {
        // Held back until the replay is done, so the game is told it is connected only after the
        // server has sent the starting state.
        handler.OnConnectedToServer();
    }
}

void NetSession::HandleHello(Peer& peer, std::span<const uint8_t> body, NetSessionHandler& handler) {
    NetReader r(body);
    uint32_t version = 0;
    std::string_view given;
    NetworkConnectionError refusal = NetworkConnectionError::NoError;
    // The first failed check decides the answer, so a client with the wrong version hears that
    // even if the server is full too. Bytes left over after the password count as malformed.
    if (!r.U32(version) || !r.Text(given, netcaps::kShortText, "password") || !r.AtEnd())
        refusal = NetworkConnectionError::ConnectionFailed;
    else if (version != config.protocolVersion) refusal = NetworkConnectionError::IncompatibleVersion;
    else if (given != password) refusal = NetworkConnectionError::InvalidPassword;
    else if (static_cast<int>(joined.size()) >= limit || nextId > config.maxPlayerId) refusal = NetworkConnectionError::ServerFull;
    if (refusal != NetworkConnectionError::NoError) {
        SendControl(peer, NetMessageKind::Refuse, static_cast<uint8_t>(refusal));
        Flush();
        peer.closing = true;
        // Lets the queued Refuse leave first; the code repeats the reason in case that message is
        // lost. The Peer stays until the disconnect event, which drops it without a player
        // callback because it was never welcomed.
        enet_peer_disconnect_later(peer.peer, kDataRefused + static_cast<uint32_t>(refusal));
        return;
    }
    peer.id = NetworkPlayer(nextId++);
    // Set before the callback, because Send finds only welcomed links and the handler needs to
    // send its replay to this one.
    peer.welcomed = true;
    joined.push_back(peer.id);
    SendControl(peer, NetMessageKind::Welcome, 0, peer.id.id);
    const uint64_t gen = generation;
    ENetPeer* link = peer.peer;
    const NetworkPlayer id = peer.id;
    handler.OnPlayerJoining(id);
    // Order matters: if generation changed, link is freed memory too, so it is read only after
    // that test passes. A differing data pointer means just this player was closed.
    if (gen != generation || link->data != &peer) return;  // closed while replaying
    SendControl(peer, NetMessageKind::ReplayDone, 0);
    handler.OnPlayerConnected(id);
}

void NetSession::HandleDisconnect(void* raw, NetSessionHandler& handler) {
    ENetEvent& event = *static_cast<ENetEvent*>(raw);
    Peer* peer = static_cast<Peer*>(event.peer->data);
    // We dropped this link ourselves earlier and its closing handshake has only now finished.
    if (!peer) return;
    if (serving) {
        const bool wasPlayer = peer->welcomed;
        // Copied out because DropPeer frees the Peer.
        const NetworkPlayer id = peer->id;
        // No goodbye: ENet gave up waiting for it to acknowledge what we sent.
        if (wasPlayer && peer->goodbye < 0 && !peer->closing)
            Log::Warning("Net: player {} stopped answering for {:.1f} s; dropping it", id.id, config.peerTimeoutMs / 1000.0);
        DropPeer(*peer);
        if (wasPlayer) {
            // Removed before the callback, so HasPlayer already says no when the handler asks.
            std::erase(joined, id);
            handler.OnPlayerDisconnected(id);
        }
        return;
    }
    const bool wasConnected = peer->welcomed;
    int refusal = peer->refusal, goodbye = peer->goodbye;
    // A received message wins over the disconnect code. Code 103 gives refusal 3, code 3 gives
    // goodbye 2, and 0 gives neither, which ends as ConnectionFailed or Lost.
    if (refusal < 0 && event.data >= kDataRefused) refusal = static_cast<int>(event.data - kDataRefused);
    if (goodbye < 0 && event.data >= kDataGoodbye && event.data < kDataRefused)
        goodbye = static_cast<int>(event.data - kDataGoodbye);
    // Frees the Peer, hence the copies above, and leaves the session idle so the handler can
    // reconnect at once.
    Close();
    if (!wasConnected) {
        handler.OnFailedToConnect(refusal > 0 ? static_cast<NetworkConnectionError>(refusal)
                                              : NetworkConnectionError::ConnectionFailed);
    } else {
        handler.OnDisconnected(goodbye >= 0 ? static_cast<NetworkDisconnection>(goodbye) : NetworkDisconnection::Lost);
    }
}

// Forgets a link without telling ENet or the handler; callers do that themselves. The reference is
// dead on return.
void NetSession::DropPeer(Peer& peer) {
    peer.peer->data = nullptr;
    if (impl->server == &peer) impl->server = nullptr;
    std::erase_if(impl->peers, [&](const auto& p) { return p.get() == &peer; });
}

void NetSession::DropOverCap(NetSessionHandler& handler) {
    const uint64_t now = NowMs();
    // Collected first and dropped afterwards, because the handler may close links and so change
    // the list being walked.
    std::vector<NetworkPlayer> dropped;
    for (const auto& peer : impl->peers) {
        if (!peer->welcomed) continue;
        const uint64_t queued = QueuedBytes(peer->id);
        if (queued <= config.queueCapBytes) {
            // One check back under the cap restarts the clock, so only an unbroken stretch over it
            // costs a player the link.
            peer->overCapSince = 0;
        } else if (peer->overCapSince == 0) {
            peer->overCapSince = now;
        } else if (now - peer->overCapSince >= config.queueOverCapMs) {
            Log::Warning("Net: player {} kept {} KiB queued, over the cap of {} KiB, for {:.1f} s; dropping it",
                         peer->id.id, queued / 1024, config.queueCapBytes / 1024, config.queueOverCapMs / 1000.0);
            dropped.push_back(peer->id);
        }
    }
    const uint64_t gen = generation;
    for (const NetworkPlayer id : dropped) {
        Peer* peer = FindPeer(id);
        if (!peer) continue;
        // Resets without a goodbye: the message would only wait behind the queue that is stuck.
        // The reset also frees that queue at once.
        enet_peer_reset(peer->peer);
        DropPeer(*peer);
        std::erase(joined, id);
        handler.OnPlayerDisconnected(id);
        if (gen != generation) return;  // the handler closed us
    }
}

// Works only on a server, and calls no handler, so the caller has to do its own clean-up for the
// player.
void NetSession::CloseConnection(NetworkPlayer player, bool notify) {
    Peer* peer = serving ? FindPeer(player) : nullptr;
    if (!peer) return;
    const NetworkPlayer id = peer->id;
    if (notify) {
        const auto reason = static_cast<uint8_t>(NetworkDisconnection::Kicked);
        SendControl(*peer, NetMessageKind::Goodbye, reason);
        Flush();
        enet_peer_disconnect_later(peer->peer, kDataGoodbye + reason);
        // ENet still needs its peer to deliver the goodbye, but ours goes now; the later
        // disconnect event finds null here and is ignored.
        peer->peer->data = nullptr;
        std::erase_if(impl->peers, [&](const auto& p) { return p.get() == peer; });
    } else {
        // The other side is told nothing and notices only when its own timeout runs out.
        enet_peer_reset(peer->peer);
        DropPeer(*peer);
    }
    std::erase(joined, id);
}

void NetSession::Disconnect() {
    if (!impl->host) return;
    const auto reason = static_cast<uint8_t>(serving ? NetworkDisconnection::ServerClosed : NetworkDisconnection::LocalClose);
    for (const auto& peer : impl->peers) {
        if (peer->welcomed) SendControl(*peer, NetMessageKind::Goodbye, reason);
    }
    // Buffered game messages leave together with the goodbyes.
    Flush();
    for (const auto& peer : impl->peers) enet_peer_disconnect_later(peer->peer, kDataGoodbye + reason);
    // Give the goodbyes a moment to leave; peers that do not answer are reset.
    const uint64_t deadline = NowMs() + 200;
    ENetEvent event;
    size_t open = impl->peers.size();
    // Events are swallowed here and no handler is called. A quiet 10 ms returns 0 and the loop
    // goes on; it ends when every link has closed, at the deadline, or on a socket error.
    while (open > 0 && NowMs() < deadline && enet_host_service(impl->host, &event, 10) >= 0) {
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) --open;
        else if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
    Close();
}

// Ends the session at once without telling the other side, and can be called with no host. The
// password and the settings stay.
void NetSession::Close() {
    ++generation;
    for (const auto& peer : impl->peers) peer->peer->data = nullptr;
    impl->peers.clear();
    impl->server = nullptr;
    // Destroying the host frees its remaining packets, which run ReleaseQueued, so the counters in
    // Impl::handed must still exist; they are replaced only by the next Adopt.
    if (impl->host) enet_host_destroy(impl->host);
    impl->host = nullptr;
    joined.clear();
    serving = connected = connecting = false;
    self = NetworkPlayer(0);
    boundPort = 0;
}

}  // namespace dravik
