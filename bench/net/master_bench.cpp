// BM_MasterList10k: a master server with 10,000 registered hosts on
// loopback, each host its own connection as in the field. Timed: one client
// (the game's own MasterServer) asking for the list, from the request until
// the whole list is in. Counted: registrations per second while all 10,000
// hosts refresh at once, by the wall clock and by the master thread's CPU.
#include "apps/dravik-master/master_service.h"
#include "bench/main/thread_cpu.h"
#include "engine/net/master_server.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace dravik {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHosts = 10000;
constexpr int kPollers = 4;  // threads that pump the hosts' sessions
constexpr double kRoundSeconds = 60;

NetSettings Loopback() {
    NetSettings s;
    s.bindAddress = "127.0.0.1";
    s.connectTimeoutMs = 60000;  // 10,000 handshakes at once take their time
    return s;
}

// One registered host: its session and the answers it has had.
struct Host final : NetSessionHandler {
    NetSession session{Loopback()};
    int answers = 0;
    void OnPacket(NetworkPlayer, std::span<const uint8_t> packet, NetChannel) override {
        NetMessageSplitter split(packet);
        NetMessageKind kind;
        std::span<const uint8_t> body;
        while (split.Next(kind, body)) answers += kind == NetMessageKind::MasterRegisterResult;
    }
};

// The master on a thread of its own, as dravik-master runs it.
class Master {
public:
    Master() : sessions(ListenAsMaster(Loopback(), 2 * kHosts + 64, 0)) {
        std::vector<NetSession*> links;
        for (const auto& s : sessions) links.push_back(s.get());
        // Every host here comes from 127.0.0.1: no per-address cap.
        service = std::make_unique<MasterService>(links, MasterRegistry::Limits{600, kHosts + 16, kHosts + 16});
        thread = std::thread([this] {
            const auto start = Clock::now();
            while (!stop) {
                service->Tick(std::chrono::duration<double>(Clock::now() - start).count(), 2);
                cpu = ThreadCpuSeconds();
                count = service->hosts().size();
            }
        });
    }
    ~Master() {
        stop = true;
        thread.join();
        for (const auto& s : sessions) s->Disconnect();
    }
    int port() const { return sessions.empty() ? 0 : sessions.front()->port(); }
    size_t listed() const { return count; }
    double cpuSeconds() const { return cpu; }

private:
    std::vector<std::unique_ptr<NetSession>> sessions;
    std::unique_ptr<MasterService> service;
    std::atomic<bool> stop{false};
    std::atomic<double> cpu{0};
    std::atomic<size_t> count{0};
    std::thread thread;
};

// Pumps every host on kPollers threads until `done` holds for all of them
// or the round's time runs out; false then.
template <typename Done>
bool PumpHosts(std::vector<std::unique_ptr<Host>>& hosts, Done done) {
    std::atomic<bool> ok{true};
    std::vector<std::thread> pollers;
    for (int t = 0; t < kPollers; ++t)
        pollers.emplace_back([&, t] {
            const auto end = Clock::now() + std::chrono::duration<double>(kRoundSeconds);
            for (;;) {
                bool all = true;
                for (size_t i = static_cast<size_t>(t); i < hosts.size(); i += kPollers) {
                    hosts[i]->session.Poll(*hosts[i]);
                    hosts[i]->session.Flush();
                    all = all && done(*hosts[i]);
                }
                if (all) return;
                if (Clock::now() > end) return void(ok = false);
            }
        });
    for (auto& p : pollers) p.join();
    return ok;
}

void SendRegistrations(std::vector<std::unique_ptr<Host>>& hosts) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < hosts.size(); ++i) {
        out.clear();
        EncodeRegister(out, {"DK_coop", "World host-" + std::to_string(i) + "  Desktop", "sandbox", {},
                             static_cast<int>(25000 + i % 30000), static_cast<int>(i % 32), 32, false});
        hosts[i]->session.Send(NetworkPlayer(0), out, NetChannel::Reliable);
    }
}

// The hosts' sessions go on the poller threads while the master still
// answers, so each goodbye is acknowledged at once.
void CloseHosts(std::vector<std::unique_ptr<Host>>& hosts) {
    std::vector<std::thread> closers;
    for (int t = 0; t < kPollers; ++t)
        closers.emplace_back([&, t] {
            for (size_t i = static_cast<size_t>(t); i < hosts.size(); i += kPollers) hosts[i].reset();
        });
    for (auto& c : closers) c.join();
    hosts.clear();
}

void BM_MasterList10k(benchmark::State& state) {
    // A session is a socket: 10,000 hosts and the master's own need the room.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, kHosts + 1024));
    setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < kHosts + 256) return state.SkipWithError("not enough file descriptors for 10,000 hosts");

    Master master;
    if (master.port() == 0) return state.SkipWithError("the master could not listen");
    std::vector<std::unique_ptr<Host>> hosts;
    for (int i = 0; i < kHosts; ++i) {
        hosts.push_back(std::make_unique<Host>());
        hosts.back()->session.Connect("127.0.0.1", master.port());
    }
    if (!PumpHosts(hosts, [](const Host& h) { return h.session.isClient(); }))
        return CloseHosts(hosts), state.SkipWithError("not every host connected");
    SendRegistrations(hosts);
    if (!PumpHosts(hosts, [](const Host& h) { return h.answers >= 1; }) || master.listed() != kHosts)
        return CloseHosts(hosts), state.SkipWithError("not every host was registered");

    // All of them refresh at once.
    const double cpu0 = master.cpuSeconds();
    const auto refreshStart = Clock::now();
    SendRegistrations(hosts);
    const bool refreshed = PumpHosts(hosts, [](const Host& h) { return h.answers >= 2; });
    const double refreshSeconds = std::chrono::duration<double>(Clock::now() - refreshStart).count();
    const double refreshCpu = master.cpuSeconds() - cpu0;
    if (!refreshed) return CloseHosts(hosts), state.SkipWithError("not every refresh was answered");

    // The client's link to the master is made by its first request, which
    // is not timed: a browser keeps it while the player looks.
    MasterServer::Reset();
    MasterServer::SetAddress("127.0.0.1:" + std::to_string(master.port()));
    const auto askForList = [] {
        MasterServer::ClearHostList();
        MasterServer::RequestHostList("DK_coop");
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (MasterServer::PollHostList().empty() && Clock::now() < end) MasterServer::Pump();
        return MasterServer::PollHostList().size();
    };
    askForList();
    size_t received = 0;
    bool whole = true;
    for (auto _ : state) {
        const auto start = Clock::now();
        received = askForList();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        whole = whole && received == kHosts;
    }
    MasterServer::Reset();
    CloseHosts(hosts);
    if (!whole) return state.SkipWithError("a list came back short");
    state.counters["hosts_listed"] = static_cast<double>(received);
    state.counters["registrations_per_s"] = kHosts / refreshSeconds;
    state.counters["registrations_per_master_cpu_s"] = refreshCpu > 0 ? kHosts / refreshCpu : 0;
}
BENCHMARK(BM_MasterList10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace dravik
