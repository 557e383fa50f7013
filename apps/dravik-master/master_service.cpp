/*
 * Feeds one network session into the host registry. A tick expires old entries, then polls, which
 * calls back into the disconnect and packet handlers here, then flushes what they sent. A packet
 * may carry several messages; each is decoded, applied and answered through one reused buffer. The
 * connection's id is the registry key throughout.
 */
#include "apps/dravik-master/master_service.h"

#include "engine/core/log.h"

namespace dravik {

void MasterService::Tick(double time, int waitMs) {
    // Handle runs inside Poll and passes this time to the registry, so it must be set first.
    now = time;
    registry.Expire(now);  // before answering, so no list names an expired host
    session.Poll(*this, waitMs);
    session.Flush();
}

void MasterService::OnPlayerDisconnected(NetworkPlayer player) {
    // Also runs for peers that only asked for lists, so the id may have no entry.
    registry.Remove(static_cast<uint64_t>(player.id));
}

void MasterService::OnPacket(NetworkPlayer from, std::span<const uint8_t> packet, NetChannel) {
    NetMessageSplitter split(packet);
    NetMessageKind kind;
    std::span<const uint8_t> body;
    while (split.Next(kind, body)) Handle(from, kind, body);
    if (split.failure())
        Log::Warning("Master: dropped malformed message from {}: {}", session.IpAddress(from), split.failure().Describe());
}

void MasterService::Handle(NetworkPlayer from, NetMessageKind kind, std::span<const uint8_t> body) {
    DecodeFailure failure;
    // Shared by all messages; if still empty at the end, nothing is sent.
    out.clear();
    if (kind == NetMessageKind::MasterRegister) {
        HostData host;
        if (!(failure = DecodeRegister(body, host))) {
            const bool ok = registry.Register(static_cast<uint64_t>(from.id), session.IpAddress(from), std::move(host), now);
            if (!ok) Log::Warning("Master: registration from {} refused: over the host caps", session.IpAddress(from));
            // A refusal is answered too. The expiry goes along in whole seconds, any fraction cut
            // off.
            EncodeRegisterAnswer(out, ok ? MasterRegisterAnswer::Succeeded : MasterRegisterAnswer::Failed,
                                 static_cast<uint32_t>(registry.limits().expirySeconds));
        }
    } else if (kind == NetMessageKind::MasterUnregister) {
        registry.Remove(static_cast<uint64_t>(from.id));
    } else if (kind == NetMessageKind::MasterListRequest) {
        std::string_view type;
        if (!(failure = DecodeListRequest(body, type))) EncodeList(out, registry.List(type));
    } else {
        failure = DecodeFailure{DecodeError::UnknownKind, NetArgType::Int, "kind", static_cast<uint64_t>(kind)};
    }
    if (failure) Log::Warning("Master: dropped malformed message from {}: {}", session.IpAddress(from), failure.Describe());
    if (!out.empty()) session.Send(from, out, NetChannel::Reliable);
}

}  // namespace dravik
