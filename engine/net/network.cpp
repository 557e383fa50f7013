/*
 * Sends remote calls between peers and keeps the state of the one session the process plays
 * through. Network::SendCall finds the receivers by name, checks the policy, writes the frame
 * once, hands it to Deliver on a server or to the single link on a client, and runs the local copy
 * last. On a server, state streams take a detour: HoldStream keeps the latest value and
 * SendDueStreams passes it back to Deliver at the set rate. Everything works on the NetState that
 * S() returns, with no locking here, so calls belong on one thread. Fresh puts a new session in
 * place, and ClearSessionState empties what belonged to the last one.
 */
#include "engine/net/network.h"

#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"
#include "engine/net/master_server.h"
#include "engine/net/network_state.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>

namespace dravik {

using namespace netdetail;

namespace netdetail {

NetState& S() {
    static NetState state;
    return state;
}

// The old session moves to retired instead of being destroyed, so a handler that starts a new
// session from inside the old one's Poll does not free the object that is still running.
NetSession& NetState::Fresh() {
    if (session) retired.push_back(std::move(session));
    session = std::make_unique<NetSession>(settings);
    return *session;
}

// One bit per group, set meaning off: with group 3 off the mask is 8, and 8 >> 3 & 1 gives 1. The
// mask for everyone is asked first, then the player's own; a player without an entry depends on
// the first alone.
bool NetState::SendingOn(NetworkPlayer to, int group) const {
    if (sendingOff >> group & 1) return false;
    const auto it = sendingOffFor.find(to.id);
    return it == sendingOffFor.end() || !(it->second >> group & 1);
}

bool NetState::ReceivingOn(NetworkPlayer from, int group) const {
    const auto it = receivingOffFrom.find(from.id);
    return it == receivingOffFrom.end() || !(it->second >> group & 1);
}

// Logs at most 20 lines per window of about a second, counted over every caller together. The
// suppressed count comes out only when a later call opens a new window: 50 calls in one burst log
// 20 lines, and the other 30 are reported by the next call after the second has passed.
void RateLimitedWarning(const std::string& text) {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point windowStart;
    static int lines = 0, suppressed = 0;
    const auto now = Clock::now();
    if (now - windowStart > std::chrono::seconds(1)) {
        if (suppressed > 0) Log::Warning("Net: {} more lines like that suppressed", suppressed);
        windowStart = now;
        lines = suppressed = 0;
    }
    // The text goes in as an argument, not as the format string, since it can hold names sent by a
    // peer and braces in them must stay plain text.
    if (++lines <= 20) Log::Warning("{}", text);
    else ++suppressed;
}

// Every target of a client's call reaches the server, the relay, except a
// call to one other client.
bool TargetIncludesServer(RpcTarget target, NetworkPlayer player) {
    return target != RpcTarget::Player || player.isHost();
}

// Fills found, which must have room for kMaxReceivers entries, in component order; matches past
// that number are left out. A method counts only when marked remote, so a peer cannot reach an
// ordinary one by naming it. The order matters to SendCall, which takes the policy from the first
// entry.
size_t NetState::FindReceivers(NetworkView& view, std::string_view method, Receiver* found) const {
    size_t n = 0;
    GameObject* object = view.gameObject();
    if (!object) return 0;
    for (const auto& c : object->Components()) {
        if (c->IsDestroyPending() || n == kMaxReceivers) continue;
        const MethodTable* table = c->GetType().methods;
        const MethodEntry* entry = table ? table->Find(method) : nullptr;
        if (entry && entry->isRemote) found[n++] = {c.get(), entry};
    }
    return n;
}

// The first rule that fails gives the reason. The server gets no exemption: under Sender::Owner it
// is refused for a view that a client owns. RunsOn::Server accepts the target Server, or Player
// naming the host, so a call to All is refused even though the server is among its receivers.
bool NetState::Allowed(const RemoteCallPolicy& policy, NetworkPlayer sender, const NetworkView& view, RpcTarget target,
                    NetworkPlayer player, std::string_view method) {
    const char* why = nullptr;
    if (policy.sender == Sender::Server && !sender.isHost()) why = "only the server may send it";
    else if (policy.sender == Sender::Owner && sender != view.owner) why = "only the view's owner may send it";
    else if (policy.sender == Sender::Controller && sender != view.controller) why = "only the view's controller may send it";
    else if (policy.runsOn == RunsOn::Server && !(target == RpcTarget::Server || (target == RpcTarget::Player && player.isHost())))
        why = "it runs only on the server";
    if (!why) return true;
    ++stats.refused;
    RateLimitedWarning(Format("Net: refused '{}' from player {}: {}", std::string(method), sender.id, why));
    return false;
}

namespace {
// A handler's arguments as a caller sees them: without the trailing info.
std::string ExpectedSignature(const MethodEntry& entry) {
    std::string out = "(";
    size_t n = entry.params.size();
    if (n > 0 && *entry.params.back() == typeid(NetworkMessageInfo)) --n;
    for (size_t i = 0; i < n; ++i) out += (i ? ", " : "") + MethodEntry::TypeName(*entry.params[i]);
    return out + ")";
}
}  // namespace

// Runs the call on the receivers in turn. Bad arguments stop the loop, but receivers before that
// one have already run; a refusal lets the rest run and only turns the result false.
bool NetState::RunLocal(const Receiver* receivers, size_t count, NetArgPack& pack, std::string_view method,
                     const NetworkMessageInfo& info) {
    pack.SetInfo(info);
    bool accepted = true;
    for (size_t i = 0; i < count; ++i) {
        const MethodEntry& entry = *receivers[i].entry;
        // The info is passed only to a handler with exactly one parameter more than the call
        // carries. With two arguments, a handler of three parameters ending in the info gets three
        // values, and one of two parameters gets two.
        const bool wantsInfo = entry.params.size() == pack.count() + 1 &&
                               *entry.params.back() == typeid(NetworkMessageInfo);
        const InvokeResult result =
            entry.Invoke(*receivers[i].component, pack.refs(), pack.count() + (wantsInfo ? 1 : 0));
        if (result == InvokeResult::BadArguments) {
            RateLimitedWarning(Format("Net: '{}' expects {}, got {}", std::string(method), ExpectedSignature(entry), pack.Signature()));
            return false;
        }
        if (result == InvokeResult::Refused) accepted = false;
    }
    return accepted;
}

void NetState::Deliver(std::span<const uint8_t> frame, RpcTarget target, NetworkPlayer player, NetworkPlayer except,
                       int group, NetChannel channel, uint8_t kind, const StreamKey* stream) {
    // A call meant for the server alone has no client to go to.
    if (target == RpcTarget::Server) return;
    // Only a stream that comes with its key is held. SendDueStreams passes none, which is how a
    // held frame gets through here instead of being held again.
    if (channel == NetChannel::StateStream && settings.stateStreamRate > 0.f && stream)
        return HoldStream(frame, target, player, except, group, kind, *stream);
    for (NetworkPlayer p : session->connections()) {
        if (p == except || !SendingOn(p, group)) continue;
        if (target == RpcTarget::Player && p != player) continue;
        session->Send(p, frame, channel, kind);
        // Counts recipients, not calls: one call to five clients adds five.
        ++stats.callsRelayed;
    }
}

// Keeps one slot per view and method. A newer call overwrites frame, target and the rest together,
// so between two ticks only the last value survives. The slot stays after sending, and assign can
// then reuse its memory.
void NetState::HoldStream(std::span<const uint8_t> frame, RpcTarget target, NetworkPlayer player,
                          NetworkPlayer except, int group, uint8_t kind, const StreamKey& stream) {
    PendingStream* slot = nullptr;
    for (PendingStream& p : streams)
        if (p.view == stream.view && p.method == stream.method) slot = &p;
    if (!slot) {
        slot = &streams.emplace_back();
        slot->view = stream.view;
        slot->method = stream.method;
    }
    slot->frame.assign(frame.begin(), frame.end());
    slot->target = target;
    slot->player = player;
    slot->except = except;
    slot->group = group;
    slot->kind = kind;
    slot->due = true;
}

void NetState::SendDueStreams() {
    if (!session || !session->isServer() || streams.empty()) return;
    const double now = Time::realtimeSinceStartup();
    if (now < nextStreamTick) return;
    // At 20 a second a tick is 0.05 s. If the next tick was due at 1.00, a frame at 1.02 sets it
    // to 1.05 and keeps the rhythm, while a frame at 1.07 is more than a tick late and sets it to
    // 1.12.
    const double tick = 1.0 / settings.stateStreamRate;
    // A late frame sends once and the clock starts again; no catching up.
    nextStreamTick = now - nextStreamTick < tick ? nextStreamTick + tick : now + tick;
    for (PendingStream& p : streams) {
        if (!p.due) continue;
        // Cleared so that each value goes out once; a stream with no new call since the last tick
        // sends nothing.
        p.due = false;
        if (views.contains(p.view.id)) Deliver(p.frame, p.target, p.player, p.except, p.group, NetChannel::StateStream, p.kind);
    }
}

uint8_t NetState::KindOf(std::string_view method) const {
    for (const auto& [name, kind] : trafficKinds)
        if (name == method) return kind;
    return 0;
}

// When a sender's share is full the new entry is dropped and the older ones stay. SendCall
// delivers before it buffers, so connected peers still get such a call and only later joiners miss
// it.
void NetState::AddToBuffer(Buffered entry) {
    size_t mine = 0;
    for (const auto& b : buffer) mine += b.sender == entry.sender;
    if (mine >= kBufferPerPlayer) {
        RateLimitedWarning(Format("Net: buffer of player {} is full; not buffered", entry.sender.id));
        return;
    }
    buffer.push_back(std::move(entry));
}

// A creation covers a range of ids, so dropping any view in it removes the whole creation: one
// starting at 100 with 3 views goes for 100, 101 or 102, but not for 103. A buffered call goes
// only for its own view.
void NetState::DropFromBuffer(NetworkViewID view) {
    std::erase_if(buffer, [&](const Buffered& b) {
        return b.creation ? view.id >= b.view.id && view.id < b.view.id + b.viewCount : b.view == view;
    });
}

GameObject* NetState::Spawn(GameObject* original, const DecodedCreate& create) {
    // The id range (its end exclusive), owner, controller and group are active only while
    // Instantiate runs, so objects made at other times do not fall under them.
    creating = {true, create.firstView.id, create.firstView.id + create.viewCount, create.owner, create.controller,
                create.group};
    GameObject* copy = dravik::Instantiate(original, create.position, create.rotation);
    creating.active = false;
    // Counted only once the first view is registered, because UnregisterViewOf lowers the count
    // through that same id; without the view nothing would ever take the creation off the cap
    // again.
    if (copy && !create.owner.isHost() && views.contains(create.firstView.id)) {
        creationOwners[create.firstView.id] = create.owner.id;
        ++liveCreations[create.owner.id];
    }
    return copy;
}

// An empty answer means permission. The check comes before the creation is counted: with a cap of
// 384, a client with 383 alive may make one more, and with 384 it is refused.
std::string NetState::ClientMayNotCreate(const GameObject& original, NetworkPlayer client) const {
    const auto* view = original.GetComponent<NetworkView>();
    if (!view || !view->clientsMayCreate) return "clients may not create it";
    const auto live = liveCreations.find(client.id);
    if (live != liveCreations.end() && live->second >= settings.maxClientCreations)
        return Format("at its cap of {} live creations", settings.maxClientCreations);
    return {};
}

void NetState::RefuseCreation(std::string_view templateName, NetworkPlayer from, const std::string& why) {
    ++stats.refused;
    // Keyed by player and reason: the template name is the peer's own text.
    refusals.Warning(Format("{}\n{}", from.id, why),
                     Format("Net: refused creation of '{}' from player {}: {}", std::string(templateName), from.id, why));
}

void NetState::DestroyLocal(NetworkView& view) {
    if (GameObject* object = view.gameObject()) {
        // The views leave the table before the object is destroyed. An object can be pending
        // destruction for a while, and a call that arrives meanwhile must not find its views.
        for (NetworkView* v : object->GetComponentsInChildren<NetworkView>(true)) UnregisterViewOf(*v);
        Scene::Destroy(object);
    }
}

void NetState::UnregisterViewOf(NetworkView& view) {
    const auto it = views.find(view.viewID.id);
    // The id may by now belong to another view, whose entry must stay.
    if (it != views.end() && it->second == &view) {
        views.erase(it);
        // Only the first view of a creation has an entry here, so destroying an object with five
        // views lowers its owner's count by one, not five.
        if (const auto made = creationOwners.find(view.viewID.id); made != creationOwners.end()) {
            --liveCreations[made->second];
            creationOwners.erase(made);
        }
    }
    std::erase_if(streams, [&](const PendingStream& p) { return p.view == view.viewID; });
}

// Forgets what belongs to one session. The views, the group switches, the traffic kinds and the
// statistics are left as they are and carry over into the next.
void NetState::ClearSessionState() {
    buffer.clear();
    held.clear();
    heldPerPeer.clear();
    for (auto& g : heldGroups) g = 0;
    nextAddresses.clear();
    streams.clear();
    nextStreamTick = 0;
    rangeOwner = NetworkPlayer(-1);
    creationOwners.clear();
    liveCreations.clear();
}

}  // namespace netdetail

namespace {
// Every way into the network calls this first. The flag keeps the hooks to one set, as a second
// would pump and flush twice a frame.
void EnsureHooks() {
    NetState& s = S();
    if (s.hooked) return;
    s.hooked = true;
    NameNetArgTypes();
    Frame::AddHook(FramePhase::Network, [] { Network::Pump(); });
    Frame::AddHook(FramePhase::Flush, [] { Network::FlushSends(); });
}

// The local copy of a call: does the target include this peer?
bool IncludesSelf(RpcTarget target, NetworkPlayer player) {
    // Others and OthersBuffered reach the last line and give false. A call to Server runs here on
    // any peer that is not a client.
    const NetState& s = S();
    if (target == RpcTarget::Player) return player == s.Self();
    if (target == RpcTarget::All || target == RpcTarget::AllBuffered) return true;
    return target == RpcTarget::Server && !s.Client();
}
}  // namespace

void RegisterNetTypes() {
    EnsureHooks();
    Types::Register<NetworkView>();
}

NetworkConnectionError Network::InitializeServer(int maxPlayers, int port, bool useNat) {
    EnsureHooks();
    NetState& s = S();
    if (useNat && !s.natLogged) {
        s.natLogged = true;
        Log::Info("Net: NAT punch-through is not available; the server listens directly");
    }
    // Checked before Fresh, which would otherwise replace the running session.
    if (s.Active()) return NetworkConnectionError::AlreadyConnected;
    const NetworkConnectionError error = s.Fresh().InitializeServer(maxPlayers, port, incomingPassword);
    if (error != NetworkConnectionError::NoError) return error;
    s.ClearSessionState();
    maxConnections = maxPlayers;
    // Prints the session's port rather than the argument, since port 0 takes any free one.
    Log::Info("Net: server listening on {}:{}", s.settings.bindAddress, s.session->port());
    Notify("OnServerInitialized", nullptr);
    return error;
}

// A failure is returned and also kept in pendingFailure; no notification is sent from inside this
// call.
NetworkConnectionError Network::Connect(std::string_view address, int port, std::string_view password) {
    EnsureHooks();
    NetState& s = S();
    if (s.Active()) {
        s.pendingFailure = NetworkConnectionError::AlreadyConnected;
        return NetworkConnectionError::AlreadyConnected;
    }
    s.connectPassword = std::string(password);
    const NetworkConnectionError error = s.Fresh().Connect(address, port, password);
    if (error != NetworkConnectionError::NoError) s.pendingFailure = error;
    return error;
}

NetworkConnectionError Network::Connect(const HostData& host, std::string_view password) {
    NetState& s = S();
    if (host.ip.empty()) {
        EnsureHooks();
        s.pendingFailure = NetworkConnectionError::ConnectionFailed;
        return s.pendingFailure;
    }
    const NetworkConnectionError error = Connect(host.ip.front(), host.port, password);
    // The first address is tried at once and the others wait in nextAddresses with the same port.
    // They are added only when the attempt has started, so a call refused because a session is
    // active leaves that list alone.
    if (error == NetworkConnectionError::NoError)
        for (size_t i = 1; i < host.ip.size(); ++i) s.nextAddresses.emplace_back(host.ip[i], host.port);
    return error;
}

void Network::Disconnect() {
    NetState& s = S();
    if (!s.Active()) return;
    // Read before the session closes, since closing it changes both answers. The notifications at
    // the end come after ClearSessionState, so a handler that starts a new session from one does
    // not have its fresh state wiped.
    const bool wasServer = s.Server(), wasConnecting = s.session->isConnecting();
    if (wasServer) MasterServer::OnServerClosed();
    s.session->Disconnect();
    s.ClearSessionState();
    if (wasConnecting) {
        // Every attempt ends in a connection or a failure, even one given up.
        const NetworkConnectionError error = NetworkConnectionError::ConnectionFailed;
        const ArgRef arg = ArgRef::Of(error);
        Notify("OnFailedToConnect", &arg);
    } else {
        const NetworkDisconnection reason = NetworkDisconnection::LocalClose;
        const ArgRef arg = ArgRef::Of(reason);
        Notify("OnDisconnectedFromServer", &arg);
    }
}

void Network::CloseConnection(NetworkPlayer target, bool notify) {
    NetState& s = S();
    // A second close of the same player does nothing, so its disconnection is not handled twice.
    if (!s.Server() || !s.session->HasPlayer(target) || target.isHost()) return;
    s.session->CloseConnection(target, notify);
    // The session's CloseConnection takes no handler and cannot report the loss itself, so it is
    // done here.
    s.OnPlayerDisconnected(target);
}

// True when some interface has an IPv4 address outside the private and local ranges. A machine
// behind a home router normally has only private ones and gets false, as does a failed query.
bool Network::HavePublicAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        // An interface without an address has a null ifa_addr.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        const uint32_t ip = ntohl(reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
        // Each shift keeps the leading bits of a range. 0xAC1 is a first octet of 172 with a
        // second from 16 to 31; 100 << 2 | 1 is 401, the top ten bits of a first octet of 100 with
        // a second from 64 to 127.
        const bool privateOrLocal = (ip >> 24) == 10 || (ip >> 24) == 127 || (ip >> 20) == 0xAC1 ||
                                    (ip >> 16) == 0xC0A8 || (ip >> 16) == 0xA9FE || (ip >> 22) == (100 << 2 | 1);
        found = !privateOrLocal;
    }
    freeifaddrs(list);
    return found;
}

NetworkPlayer Network::player() { return S().Self(); }
const std::vector<NetworkPlayer>& Network::connections() {
    // A reference is returned, so the empty list must outlive the call. With a session it is the
    // live list, which changes as players come and go; copy it before closing connections in a
    // loop.
    static const std::vector<NetworkPlayer> none;
    return S().session ? S().session->connections() : none;
}
bool Network::isServer() { return S().Server(); }
bool Network::isClient() { return S().Client(); }
int Network::listenPort() { return S().session ? S().session->port() : 0; }
std::string Network::IpAddress(NetworkPlayer p) { return S().session ? S().session->IpAddress(p) : ""; }
int Network::Port(NetworkPlayer p) { return S().session ? S().session->Port(p) : 0; }
int Network::GetAveragePing(NetworkPlayer p) { return S().session ? S().session->GetAveragePing(p) : -1; }
NetTraffic Network::Traffic(NetworkPlayer p) { return S().session ? S().session->Traffic(p) : NetTraffic{}; }
uint64_t Network::QueuedBytes(NetworkPlayer p) { return S().session ? S().session->QueuedBytes(p) : 0; }
// The lane holds for every later call with Bulk delivery until it is set again. Numbers wrap: 5
// becomes lane 1.
void Network::SetBulkLane(size_t lane) { S().bulkLane = lane % kBulkLanes; }
uint64_t Network::BulkQueued(NetworkPlayer p, size_t lane) {
    return S().session ? S().session->BulkQueued(p, lane) : 0;
}
uint64_t Network::BulkAcknowledged(NetworkPlayer p, size_t lane) {
    return S().session ? S().session->BulkAcknowledged(p, lane) : 0;
}

void Network::CountTrafficAs(std::string_view method, uint8_t kind) {
    NetState& s = S();
    // The kind is an index into bytesSentByKind, so one outside it is ignored. Naming a method
    // again replaces its kind.
    if (kind >= kTrafficKinds) return;
    for (auto& [name, k] : s.trafficKinds)
        if (name == method) return void(k = kind);
    s.trafficKinds.emplace_back(std::string(method), kind);
}
NetSettings& Network::settings() { return S().settings; }
const NetworkStats& Network::stats() { return S().stats; }

// Any early return here, whether for an unknown method, a refusal, an argument that cannot be
// written or a frame over the cap, also skips the local copy, so the caller does not run a call
// that the others never got.
void Network::SendCall(NetworkView& view, std::string_view method, RpcTarget target, NetworkPlayer player,
                       const ArgRef* args, size_t count) {
    NetState& s = S();
    Receiver receivers[kMaxReceivers];
    const size_t found = s.FindReceivers(view, method, receivers);
    if (count > netcaps::kArgs) {
        Log::Error("Net: '{}' has {} arguments, over the cap {}", std::string(method), count, netcaps::kArgs);
        return;
    }
    if (found == 0 || method.size() > netcaps::kMethodName) {
        Log::Warning("Net: no remote call '{}' on '{}'", std::string(method), view.name());
        return;
    }
    const RemoteCallPolicy& policy = receivers[0].entry->policy;
    const NetworkPlayer self = s.Self();
    // The policy is asked only while a session is active; without one the call goes straight to
    // the local receivers.
    if (s.Active() && !s.Allowed(policy, self, view, target, player, method)) return;
    // Nothing is written when the call is for this peer alone. Player -1 stands for nobody in
    // particular, so this asks the switch for everyone, and Deliver asks each player's own.
    const bool remote = s.Active() && !(target == RpcTarget::Player && player == self) &&
                        !(target == RpcTarget::Server && s.Server()) && s.SendingOn(NetworkPlayer(-1), view.group);
    if (remote) {
        s.out.clear();
        NetWriter w(s.out);
        w.Begin(NetMessageKind::Call);
        w.CallHeader(view.viewID, method, target, self, player, s.prefix, static_cast<uint8_t>(view.group),
                     static_cast<uint8_t>(count));
        for (size_t i = 0; i < count; ++i)
            if (!w.Arg(args[i])) {
                Log::Error("Net: '{}' argument {} is of a type the network cannot carry", std::string(method), i + 1);
                return;
            }
        w.End();
        if (s.out.size() > netcaps::kMessage) {
            Log::Error("Net: '{}' of {} bytes is over the message cap {}", std::string(method), s.out.size(), netcaps::kMessage);
            return;
        }
        const bool buffered = target == RpcTarget::AllBuffered || target == RpcTarget::OthersBuffered;
        // A buffered call is replayed to a joiner on Reliable, in its place.
        const NetChannel channel = buffered                                  ? NetChannel::Reliable
                                   : policy.delivery == Delivery::StateStream ? NetChannel::StateStream
                                   : policy.delivery == Delivery::Bulk        ? BulkLane(s.bulkLane)
                                   : policy.delivery == Delivery::Urgent      ? NetChannel::Urgent
                                                                              : NetChannel::Reliable;
        ++s.stats.callsSent;
        const uint8_t kind = s.KindOf(method);
        if (s.Server()) {
            const StreamKey stream{view.viewID, method};
            s.Deliver(s.out, target, player, self, view.group, channel, kind, &stream);
            // A count of 0 views and a false creation flag mark the entry as a call, which
            // DropFromBuffer matches by its exact view.
            if (buffered) s.AddToBuffer({self, view.viewID, 0, view.group, false, s.out});
        } else {
            // A client has one link, so the frame goes to the server whatever the target.
            s.session->Send(NetworkPlayer(0), s.out, channel, kind);
        }
    }
    if (IncludesSelf(target, player)) {
        // The local copy runs on the caller's own values, the info slot after them.
        ArgRef withInfo[netcaps::kArgs + 1];
        // The count was checked against kArgs above, so the extra slot always has room for the
        // info. This runs after the frame has been handed on, because a handler may make a call of
        // its own and overwrite s.out.
        std::copy(args, args + count, withInfo);
        const NetworkMessageInfo info{self, view.viewID};
        withInfo[count] = ArgRef::Of(info);
        // Unlike RunLocal, a receiver with the wrong parameters only logs, and the ones after it
        // still run.
        for (size_t i = 0; i < found; ++i) {
            const MethodEntry& entry = *receivers[i].entry;
            const bool wantsInfo = entry.params.size() == count + 1 && *entry.params.back() == typeid(NetworkMessageInfo);
            if (entry.Invoke(*receivers[i].component, withInfo, count + (wantsInfo ? 1 : 0)) == InvokeResult::BadArguments)
                Log::Warning("Net: '{}' expects {}, got {}", std::string(method), ExpectedSignature(entry),
                             ArgSignature(withInfo, count));
        }
    }
}

// Sends frames that are already encoded, with no policy, group or size check, and counts them as
// kind 0. True means only that a session is active; an unknown player is ignored by the session's
// Send.
bool Network::SendRawFrames(NetworkPlayer to, std::span<const uint8_t> frames, NetChannel channel) {
    NetState& s = S();
    if (!s.Active()) return false;
    s.session->Send(to, frames, channel);
    return true;
}

}  // namespace dravik
