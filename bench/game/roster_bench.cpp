// bench/game/roster_bench.cpp
//
// The host's roster step as a full game runs it: 32 entries sent to 31
// clients connected over loopback, then the connection and key check. The
// clients are plain sessions that count what reaches them, so the figure
// per client is what each player's link carries for the roster.
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/net/net_session.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "game/game_manager.h"
#include "game/game_server.h"
#include "game/players_manager.h"
#include "registry/dravik.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace dravik {
namespace {

constexpr int kClients = 31;
constexpr int kFramesPerSecond = 60;

struct CountingClient final : NetSessionHandler {
    uint64_t bytes = 0;
    bool joined = false;
    void OnConnectedToServer() override { joined = true; }
    void OnPacket(NetworkPlayer, std::span<const uint8_t> packet, NetChannel) override { bytes += packet.size(); }
};

struct Client {
    std::unique_ptr<NetSession> session;
    CountingClient counter;
};

bool ConnectAll(std::vector<Client>& clients, int port) {
    for (Client& c : clients) {
        c.session = std::make_unique<NetSession>();
        if (c.session->Connect("127.0.0.1", port) != NetworkConnectionError::NoError) return false;
    }
    for (int tries = 0; tries < 2000; ++tries) {
        Network::Pump();
        Network::FlushSends();
        int joined = 0;
        for (Client& c : clients) {
            c.session->Poll(c.counter);
            c.session->Flush();
            joined += c.counter.joined;
        }
        if (joined == kClients && static_cast<int>(Network::connections().size()) == kClients) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void Drain(std::vector<Client>& clients) {
    for (Client& c : clients) c.session->Poll(c.counter);
}

// Polls until nothing new has arrived for a while: every byte sent is counted.
void DrainUntilQuiet(std::vector<Client>& clients) {
    uint64_t last = ~0ull;
    for (int quiet = 0, tries = 0; quiet < 20 && tries < 3000; ++tries) {
        Network::Pump();
        Network::FlushSends();
        Drain(clients);
        uint64_t total = 0;
        for (const Client& c : clients) total += c.counter.bytes;
        quiet = total == last ? quiet + 1 : 0;
        last = total;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void BM_RosterBroadcast32(benchmark::State& state) {
    Network::Reset();
    Network::settings().bindAddress = "127.0.0.1";
    GameObject* manager = GameObject::Create("Manager");
    auto* view = manager->AddComponent<NetworkView>();
    view->SetViewID(NetworkViewID(kSceneViewBase + 1));
    manager->AddComponent<GameManager>();
    auto* server = manager->AddComponent<GameServer>();
    auto* roster = manager->AddComponent<PlayersManager>();
    roster->networkViewer = view;
    Dravik::Fill();
    Dravik::GameKeyVersion = "first_build";
    if (Network::InitializeServer(64, 0, false) != NetworkConnectionError::NoError) {
        state.SkipWithError("no server socket");
        return;
    }
    server->isActive = true;
    std::vector<Client> clients(kClients);
    if (!ConnectAll(clients, Network::listenPort())) {
        state.SkipWithError("the clients did not all join");
        return;
    }
    for (int i = 0; i <= kClients; ++i)
        roster->UpdatePlayerInfo(std::to_string(i), i, i / 2, "Player " + std::to_string(i), i % 2 ? "red" : "blue",
                                 "first_build", true);
    Drain(clients);
    for (Client& c : clients) c.counter.bytes = 0;

    for (auto _ : state) {
        roster->HostRosterStep();
        Network::FlushSends();
        // Between two steps the clients take what came and the host takes
        // their acknowledgements, as in a running game; without that the
        // host's reliable queue only grows, each flush walks all of it, and
        // peers time out.
        state.PauseTiming();
        Drain(clients);
        Network::Pump();
        state.ResumeTiming();
    }
    // What one step puts on each client's link, counted apart from the
    // timing so no byte is still in flight.
    constexpr int kCountedSteps = 10;
    DrainUntilQuiet(clients);
    for (Client& c : clients) c.counter.bytes = 0;
    for (int i = 0; i < kCountedSteps; ++i) {
        roster->HostRosterStep();
        Network::FlushSends();
        DrainUntilQuiet(clients);
    }
    uint64_t bytes = 0;
    for (Client& c : clients) bytes += c.counter.bytes;
    const double perClientPerStep = static_cast<double>(bytes) / kClients / kCountedSteps;
    state.counters["bytes_per_client_per_s"] = perClientPerStep * kFramesPerSecond;
    state.counters["entries"] = static_cast<double>(roster->PlayerList.size());
    clients.clear();
    Network::Reset();
    Scene::Clear();
    Dravik::Clear();
}
BENCHMARK(BM_RosterBroadcast32)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dravik
