// apps/dravik-master/master_service.h
//
// The master server's work on one session: answers registrations, list
// requests and unregistrations, drops a host when its connection closes or
// its registration expires. Time comes from the caller, so tests can run an
// expiry on the manual clock.
#pragma once

#include "engine/net/master_registry.h"
#include "engine/net/net_session.h"

namespace dravik {

class MasterService final : public NetSessionHandler {
public:
    MasterService(NetSession& session, MasterRegistry::Limits limits) : session(session), registry(limits) {}

    // Polls, expires and flushes; `now` in seconds on any steady clock.
    void Tick(double now, int waitMs = 0);
    const MasterRegistry& hosts() const { return registry; }

    void OnPlayerDisconnected(NetworkPlayer player) override;
    void OnPacket(NetworkPlayer from, std::span<const uint8_t> packet, NetChannel channel) override;

private:
    void Handle(NetworkPlayer from, NetMessageKind kind, std::span<const uint8_t> body);
    NetSession& session;
    MasterRegistry registry;
    double now = 0;
    std::vector<uint8_t> out;
};

}  // namespace dravik
