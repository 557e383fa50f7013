// The receiving half of the Network facade: what arrives from peers is
// checked (caps, prefix, groups, who may send it), held while the queue is
// paused, run on the views' components and, on the server, relayed and
// buffered. A peer's bytes are never trusted.
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/templates.h"
#include "engine/net/network.h"
#include "engine/net/network_state.h"


namespace dravik::netdetail {

namespace {
template <typename T>
void NotifyWith(const char* message, const T& value) {
    const ArgRef arg = ArgRef::Of(value);
    Network::Notify(message, &arg);
}

// The group a message belongs to, for holding it; -1 when it does not decode
// (it is then processed at once, which drops it with its reason).
int GroupOf(NetMessageKind kind, std::span<const uint8_t> body) {
    if (kind == NetMessageKind::Call) {
        DecodedCall call;
        return DecodeCall(body, call) ? -1 : call.group;
    }
    if (kind == NetMessageKind::Create) {
        DecodedCreate create;
        return DecodeCreate(body, create) ? -1 : create.group;
    }
    if (kind == NetMessageKind::Destroy) {
        DecodedDestroy destroy;
        if (DecodeDestroy(body, destroy)) return -1;
        const NetworkView* view = Network::FindView(destroy.view);
        return view ? view->group : 0;
    }
    return -1;
}
}  // namespace

void NetState::Malformed(NetworkPlayer from, const DecodeFailure& failure) {
    ++stats.malformed;
    RateLimitedWarning(Format("Net: dropped malformed message from player {}: {}", from.id, failure.Describe()));
}

void NetState::OnPacket(NetworkPlayer from, std::span<const uint8_t> packet, NetChannel channel) {
    NetMessageSplitter split(packet);
    NetMessageKind kind;
    std::span<const uint8_t> body;
    // One message at a time: a handler that pauses the queue holds the rest,
    // even of this same packet.
    while (split.Next(kind, body)) {
        const int group = GroupOf(kind, body);
        // A destroy whose view is not here yet may wait behind a held creation.
        const bool destroyWaits = kind == NetMessageKind::Destroy && group == 0 && !held.empty();
        if (group >= 0 && (Blocked(group) || destroyWaits)) Hold(from, channel, group, split.lastFrame());
        else Process(from, kind, split.lastFrame(), channel);
        if (!session || !session->active()) return;  // a handler closed the network
        if (Server() && !session->HasPlayer(from)) return;  // that peer was just dropped
    }
    if (split.failure()) Malformed(from, split.failure());
}

void NetState::Hold(NetworkPlayer from, NetChannel channel, int group, std::span<const uint8_t> frame) {
    if (++heldPerPeer[from.id] > kHeldPerPeer) {
        Log::Warning("Net: held messages of player {} are over the cap {}; closing its connection", from.id, kHeldPerPeer);
        std::erase_if(held, [&](const Held& h) { return h.from == from; });
        heldPerPeer.erase(from.id);
        for (auto& g : heldGroups) g = 0;
        for (const Held& h : held) ++heldGroups[h.group];
        if (Server()) Network::CloseConnection(from, true);
        else Network::Disconnect();
        return;
    }
    ++heldGroups[group];
    held.push_back({from, channel, group, std::vector<uint8_t>(frame.begin(), frame.end())});
}

void NetState::ReleaseHeld() {
    if (held.empty() || !queueRunning) return;
    std::vector<Held> pending = std::move(held);
    held.clear();
    heldPerPeer.clear();
    for (auto& g : heldGroups) g = 0;
    for (size_t i = 0; i < pending.size(); ++i) {
        Held& h = pending[i];
        if (Blocked(h.group)) {
            ++heldPerPeer[h.from.id];
            ++heldGroups[h.group];
            held.push_back(std::move(h));
            continue;
        }
        NetMessageSplitter split(h.frame);
        NetMessageKind kind;
        std::span<const uint8_t> body;
        if (split.Next(kind, body)) Process(h.from, kind, h.frame, h.channel);
        if (!session || !session->active()) return;
    }
}

void NetState::Process(NetworkPlayer from, NetMessageKind kind, std::span<const uint8_t> frame, NetChannel channel) {
    const std::span<const uint8_t> body = MessageBody(frame);
    DecodeFailure failure;
    if (kind == NetMessageKind::Call) {
        DecodedCall call;
        if (!(failure = DecodeCall(body, call))) return HandleCall(from, frame, call, channel);
    } else if (kind == NetMessageKind::Create) {
        DecodedCreate create;
        if (!(failure = DecodeCreate(body, create))) return HandleCreate(from, create);
    } else if (kind == NetMessageKind::Destroy) {
        DecodedDestroy destroy;
        if (!(failure = DecodeDestroy(body, destroy))) return HandleDestroy(from, destroy);
    } else {
        failure = DecodeFailure{DecodeError::UnknownKind, NetArgType::Int, "kind", static_cast<uint64_t>(kind)};
    }
    Malformed(from, failure);
}

void NetState::HandleCall(NetworkPlayer from, std::span<const uint8_t> frame, const DecodedCall& call, NetChannel channel) {
    ++stats.callsReceived;
    if (call.levelPrefix != prefix) {
        ++stats.droppedPrefix;
        return;
    }
    if (!ReceivingOn(from, call.group)) return;
    // The server knows who sent it; a client trusts only the server's stamp.
    const NetworkPlayer sender = Server() ? from : call.sender;
    NetworkView* view = Network::FindView(call.view);
    if (!view) {
        ++stats.unknownView;
        Log::Debug("Net: call '{}' for unknown view {} dropped", std::string(call.method), call.view.id);
        return;
    }
    Receiver receivers[kMaxReceivers];
    const size_t found = FindReceivers(*view, call.method, receivers);
    if (found == 0) {
        RateLimitedWarning(Format("Net: no remote call '{}' on '{}'", std::string(call.method), view->name()));
        return;
    }
    const RemoteCallPolicy& policy = receivers[0].entry->policy;
    // A client checks again what the server checked: the stamped sender, and
    // that nothing meant to run only on the server runs here.
    const RpcTarget asSeen = Server() ? call.target : (policy.runsOn == RunsOn::Server ? RpcTarget::Others : RpcTarget::Server);
    if (!Allowed(policy, sender, *view, asSeen, call.player, call.method)) return;
    if (packDepth >= static_cast<int>(std::size(packs))) {
        Log::Error("Net: calls nested too deep; '{}' dropped", std::string(call.method));
        return;
    }
    NetArgPack& pack = packs[packDepth];
    DecodeFailure failure;
    if (!pack.Bind(call, policy.caps, failure)) return Malformed(from, failure);
    bool accepted = true;
    if (!Server() || TargetIncludesServer(call.target, call.player)) {
        ++packDepth;
        accepted = RunLocal(receivers, found, pack, call.method, {sender, call.view});
        --packDepth;
    }
    if (!Server() || !accepted || !session || !session->active()) return;
    // Relayed with the sender the server saw, never the one the client wrote.
    std::vector<uint8_t> stamped;
    NetWriter(stamped).Restamped(call, MessageBody(frame), from);
    const bool buffered = call.target == RpcTarget::AllBuffered || call.target == RpcTarget::OthersBuffered;
    const NetChannel relayChannel = buffered ? NetChannel::Reliable : channel;
    const StreamKey stream{call.view, call.method};
    Deliver(stamped, call.target, call.player, from, call.group, relayChannel, KindOf(call.method), &stream);
    if (buffered) AddToBuffer({from, call.view, 0, call.group, false, std::move(stamped)});
}

void NetState::HandleCreate(NetworkPlayer from, const DecodedCreate& received) {
    if (received.levelPrefix != prefix) {
        ++stats.droppedPrefix;
        return;
    }
    if (!ReceivingOn(from, received.group)) return;
    DecodedCreate create = received;
    GameObject* original = Templates::IsValidName(create.templateName) ? Templates::Find(create.templateName) : nullptr;
    std::string why;
    if (!original) why = "no such template";
    else if (original->GetComponentsInChildren<NetworkView>(true).size() != create.viewCount) why = "view count differs";
    else if (Server()) {
        const uint64_t first = FirstViewOf(from), end = first + kViewsPerPlayer;
        if (create.firstView.id < first || uint64_t(create.firstView.id) + create.viewCount > end)
            why = "view ids outside its range";
        else why = ClientMayNotCreate(*original, from);
        create.owner = from;  // owner and controller are the sender, whatever it wrote
        create.controller = from;
    }
    for (uint32_t i = 0; why.empty() && i < create.viewCount; ++i)
        if (Network::FindView(NetworkViewID(create.firstView.id + i))) why = "view id already in use";
    if (!why.empty()) return RefuseCreation(create.templateName, from, why);
    Spawn(original, create);
    if (!Server()) return;
    std::vector<uint8_t> frame;
    NetWriter(frame).Create(create);
    Deliver(frame, RpcTarget::Others, NetworkPlayer(-1), from, create.group, NetChannel::Reliable);
    AddToBuffer({from, create.firstView, create.viewCount, create.group, true, std::move(frame)});
}

void NetState::HandleDestroy(NetworkPlayer from, const DecodedDestroy& destroy) {
    if (destroy.levelPrefix != prefix) {
        ++stats.droppedPrefix;
        return;
    }
    NetworkView* view = Network::FindView(destroy.view);
    if (!view) {
        ++stats.unknownView;
        Log::Debug("Net: destroy of unknown view {} dropped", destroy.view.id);
        return;
    }
    if (Server() && view->owner != from) {
        ++stats.refused;
        RateLimitedWarning(Format("Net: refused destroy of view {} from player {}: not its owner", destroy.view.id, from.id));
        return;
    }
    if (Server()) {
        std::vector<uint8_t> frame;
        NetWriter(frame).Destroy(destroy);
        Deliver(frame, RpcTarget::Others, NetworkPlayer(-1), from, view->group, NetChannel::Reliable);
        DropFromBuffer(destroy.view);
    }
    DestroyLocal(*view);
}

void NetState::OnPlayerJoining(NetworkPlayer player) {
    // The log in order: creations and calls as the game made them.
    for (const Buffered& b : buffer) session->Send(player, b.frame, NetChannel::Reliable);
}

void NetState::OnPlayerConnected(NetworkPlayer player) { NotifyWith("OnPlayerConnected", player); }

void NetState::OnPlayerDisconnected(NetworkPlayer player) {
    // What it sent and we still hold never runs.
    std::erase_if(held, [&](const Held& h) { return h.from == player; });
    heldPerPeer.erase(player.id);
    for (auto& g : heldGroups) g = 0;
    for (const Held& h : held) ++heldGroups[h.group];
    sendingOffFor.erase(player.id);
    receivingOffFrom.erase(player.id);
    NotifyWith("OnPlayerDisconnected", player);
}

void NetState::OnConnectedToServer() { Network::Notify("OnConnectedToServer", nullptr); }

void NetState::OnDisconnected(NetworkDisconnection reason) {
    ClearSessionState();
    NotifyWith("OnDisconnectedFromServer", reason);
}

void NetState::OnFailedToConnect(NetworkConnectionError error) {
    if (error == NetworkConnectionError::ConnectionFailed && !nextAddresses.empty()) {
        // A host record lists more than one address: the next is tried
        // after this poll (the session is still polling now).
        retryNext = true;
        return;
    }
    nextAddresses.clear();
    NotifyWith("OnFailedToConnect", error);
}

}  // namespace dravik::netdetail
