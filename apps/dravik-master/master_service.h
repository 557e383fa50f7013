// apps/dravik-master/master_service.h
//
// The master server's work on its sessions: answers registrations, list
// requests and unregistrations, drops a host when its connection closes or
// its registration expires. One session holds a few thousand connections,
// so a master with room for more listens through several on one port, all
// answering from one registry. Time comes from the caller, so tests can run
// an expiry on the manual clock.
#pragma once

#include "engine/net/master_registry.h"
#include "engine/net/net_session.h"

#include <memory>
#include <vector>

namespace dravik {

// Connections one listening session of the master is planned for: half of
// what it holds, as the kernel spreads senders over the sessions unevenly.
inline constexpr int kMasterSessionConnections = kMaxSessionConnections / 2;

// Sessions listening on `port` (0: a free one, the same for all) with room
// for `connections` at once; none when the port cannot be had.
std::vector<std::unique_ptr<NetSession>> ListenAsMaster(NetSettings settings, int connections, int port,
                                                        int perSession = kMasterSessionConnections);

class MasterService {
public:
    MasterService(std::vector<NetSession*> sessions, MasterRegistry::Limits limits);
    MasterService(NetSession& session, MasterRegistry::Limits limits)
        : MasterService(std::vector<NetSession*>{&session}, limits) {}

    // Polls, expires and flushes; `now` in seconds on any steady clock.
    void Tick(double now, int waitMs = 0);
    const MasterRegistry& hosts() const { return registry; }

private:
    // What one session hears, told to the service with the session's place.
    class Listener final : public NetSessionHandler {
    public:
        Listener(MasterService& service, NetSession& session, uint32_t index)
            : service(service), session(session), index(index) {}
        void OnPlayerDisconnected(NetworkPlayer player) override;
        void OnPacket(NetworkPlayer from, std::span<const uint8_t> packet, NetChannel channel) override;
        NetSession& link() { return session; }

    private:
        friend class MasterService;
        uint64_t Key(NetworkPlayer player) const { return uint64_t{index} << 32 | static_cast<uint32_t>(player.id); }
        MasterService& service;
        NetSession& session;
        uint32_t index;
    };
    void Handle(Listener& on, NetworkPlayer from, NetMessageKind kind, std::span<const uint8_t> body);
    void SendList(Listener& on, NetworkPlayer to, std::string_view gameType);

    std::vector<std::unique_ptr<Listener>> listeners;
    std::vector<NetSession*> sessions;
    MasterRegistry registry;
    double now = 0;
    std::vector<uint8_t> out;
};

}  // namespace dravik
