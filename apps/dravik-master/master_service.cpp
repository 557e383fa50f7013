/*
 * Answers a master server's peers from one host registry, however many sessions they come in
 * through. Tick sets the time, expires old hosts and polls each session; the poll calls back into
 * that session's Listener, which splits packets into messages for Handle. Replies are built in one
 * shared buffer, so each is sent before the next is begun, and Tick flushes the sessions last.
 */
#include "apps/dravik-master/master_service.h"

#include "engine/core/log.h"

#include <algorithm>

namespace dravik {

std::vector<std::unique_ptr<NetSession>> ListenAsMaster(NetSettings settings, int connections, int port,
                                                        int perSession) {
    // Rounds up: 2064 connections at 1000 a session give (2064 + 999) / 1000 = 3 sessions, and
    // none at all still give one.
    const int count = std::max(1, (connections + perSession - 1) / std::max(1, perSession));
    // A master's peers own no views: its joins are not bound to the game's id ranges.
    settings.maxPlayerId = INT32_MAX;
    settings.sharePort = count > 1;
    std::vector<std::unique_ptr<NetSession>> sessions;
    for (int i = 0; i < count; ++i) {
        auto session = std::make_unique<NetSession>(settings);
        const int size = count > 1 ? kMaxSessionConnections : std::min(connections, kMaxSessionConnections);
        // With port 0 the first session takes a free port and the later ones must ask for that
        // same number. One failure drops those already opened, so the caller gets all or none.
        if (session->InitializeServer(size, sessions.empty() ? port : sessions.front()->port()) !=
            NetworkConnectionError::NoError)
            return {};
        sessions.push_back(std::move(session));
    }
    return sessions;
}

MasterService::MasterService(std::vector<NetSession*> links, MasterRegistry::Limits limits)
    : sessions(std::move(links)), registry(limits) {
    // The index becomes the upper half of a host's registry key, which keeps player 5 of session 0
    // apart from player 5 of session 1.
    for (size_t i = 0; i < sessions.size(); ++i)
        listeners.push_back(std::make_unique<Listener>(*this, *sessions[i], static_cast<uint32_t>(i)));
}

void MasterService::Tick(double time, int waitMs) {
    now = time;
    registry.Expire(now);  // before answering, so no list names an expired host
    // Blocking in one session's poll would leave the others unheard, so several are waited for
    // together and then polled without a wait.
    if (sessions.size() > 1 && waitMs > 0) {
        NetSession::WaitForAny(sessions, waitMs);
        waitMs = 0;
    }
    for (auto& l : listeners) l->link().Poll(*l, waitMs);
    for (NetSession* s : sessions) s->Flush();
}

void MasterService::Listener::OnPlayerDisconnected(NetworkPlayer player) { service.registry.Remove(Key(player)); }

void MasterService::Listener::OnPacket(NetworkPlayer from, std::span<const uint8_t> packet, NetChannel) {
    NetMessageSplitter split(packet);
    NetMessageKind kind;
    std::span<const uint8_t> body;
    while (split.Next(kind, body)) service.Handle(*this, from, kind, body);
    if (split.failure())
        Log::Warning("Master: dropped malformed message from {}: {}", session.IpAddress(from), split.failure().Describe());
}

void MasterService::Handle(Listener& on, NetworkPlayer from, NetMessageKind kind, std::span<const uint8_t> body) {
    DecodeFailure failure;
    out.clear();
    if (kind == NetMessageKind::MasterRegister) {
        HostData host;
        if (!(failure = DecodeRegister(body, host))) {
            const std::string address = on.session.IpAddress(from);
            const bool ok = registry.Register(on.Key(from), address, std::move(host), now);
            if (!ok) Log::Warning("Master: registration from {} refused: over the host caps", address);
            EncodeRegisterAnswer(out, ok ? MasterRegisterAnswer::Succeeded : MasterRegisterAnswer::Failed,
                                 static_cast<uint32_t>(registry.limits().expirySeconds));
        }
    } else if (kind == NetMessageKind::MasterUnregister) {
        registry.Remove(on.Key(from));
    } else if (kind == NetMessageKind::MasterListRequest) {
        std::string_view type;
        if (!(failure = DecodeListRequest(body, type))) SendList(on, from, type);
    } else {
        failure = DecodeFailure{DecodeError::UnknownKind, NetArgType::Int, "kind", static_cast<uint64_t>(kind)};
    }
    if (failure)
        Log::Warning("Master: dropped malformed message from {}: {}", on.session.IpAddress(from), failure.Describe());
    // Still empty after an unregistration or a malformed message, and after a list, which SendList
    // has sent itself.
    if (!out.empty()) on.session.Send(from, out, NetChannel::Reliable);
}

// Each message of a long list goes on its own, so no packet passes the cap.
void MasterService::SendList(Listener& on, NetworkPlayer to, std::string_view gameType) {
    const std::vector<const HostData*> all = registry.List(gameType);
    std::span<const HostData* const> rest(all);
    // Runs once even when no host matches, so the asker still gets an answer.
    do {
        out.clear();
        const size_t sent = EncodeList(out, rest);
        on.session.Send(to, out, NetChannel::Reliable);
        rest = rest.subspan(sent);
        if (sent == 0 && !rest.empty()) {  // a record alone over the cap: the rest cannot go
            Log::Error("Master: a host record is over the message cap; the list to {} is cut", on.session.IpAddress(to));
            break;
        }
    } while (!rest.empty());
    // Otherwise Handle would find the last part here and send it again.
    out.clear();
}

}  // namespace dravik
