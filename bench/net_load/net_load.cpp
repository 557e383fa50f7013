// bench/net_load/net_load.cpp
//
// The load test, BM_NetLoadRelay32: one server and 32 clients on
// 127.0.0.1, every client sending its position (vector, quaternion, sequence
// number) to the others at 20 Hz, which the server relays: 32 x 31 x 20 =
// 19,840 deliveries a second. Run once as a state stream (unreliable,
// sequenced) and once as reliable calls. Reports the server thread's CPU,
// what was sent, received, relayed and dropped (gaps in the sequence
// numbers), and relay latency.
//
// It takes a minute, so it runs only when asked for by name:
//   net_load --benchmark_filter=BM_NetLoadRelay32 [--seconds N]   (N per run, default 30)
#include "bench/main/thread_cpu.h"
#include "engine/net/net_codec.h"
#include "engine/net/net_session.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace dravik;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRateHz = 20;
// At 20 Hz a slot is reused after 256 / 20 = 12.8 s, so a latency holds for a message that arrives
// sooner than that.
constexpr int kHistory = 256;  // send times kept per client, by sequence number

NetSettings Loopback() {
    NetSettings s;
    s.bindAddress = "127.0.0.1";
    return s;
}

// The relay: what a client sends to Others goes to every other client,
// stamped with the sender the server saw.
class Relay final : public NetSessionHandler {
public:
    NetSession session{Loopback()};
    // Written on the server thread and read on Run's, hence atomic.
    std::atomic<uint64_t> relayed{0}, received{0};

    void OnPacket(NetworkPlayer from, std::span<const uint8_t> packet, NetChannel channel) override {
        NetMessageSplitter split(packet);
        NetMessageKind kind;
        std::span<const uint8_t> body;
        DecodedCall call;
        while (split.Next(kind, body)) {
            if (kind != NetMessageKind::Call || DecodeCall(body, call)) continue;
            ++received;
            // The packet is read-only and the sender has to be changed, so the frame is copied.
            // The member keeps its capacity from one message to the next.
            frame.assign(split.lastFrame().begin(), split.lastFrame().end());
            // Where the sender's id starts in the frame. Only the name's length varies: for the 15
            // characters of "UpdateTransform" it is 4 + 1 + 4 + 1 + 15 + 1 = 26. The sum has to
            // follow the layout that NetWriter gives a call.
            const size_t at = 4 + 1 + 4 + 1 + call.method.size() + 1;
            // Lowest byte first: id 258 is written as 2, 1, 0, 0, over whatever the client had put
            // there.
            for (int i = 0; i < 4; ++i) frame[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(from.id) >> (8 * i));
            // Sent on the channel the call came in on, so one relay serves both runs. With 32
            // clients connected, a call goes out 31 times.
            for (NetworkPlayer p : session.connections())
                if (p != from) session.Send(p, frame, channel), ++relayed;
        }
    }

private:
    std::vector<uint8_t> frame;
};

struct Peer final : NetSessionHandler {
    NetSession session{Loopback()};
    bool connected = false;
    int index = 0;
    std::vector<int32_t> lastSeen;  // per sender id
    void OnConnectedToServer() override { connected = true; }
    void OnPacket(NetworkPlayer, std::span<const uint8_t> packet, NetChannel) override;
};

// Shared by the peers of one run. It needs no lock, because Run sends and polls for them on a
// single thread and the server thread does not touch it.
struct Totals {
    uint64_t sent = 0, received = 0, dropped = 0;
    std::vector<float> latencyMs;
    std::vector<std::array<Clock::time_point, kHistory>> sendTimes;  // per sender id
} totals;

void Peer::OnPacket(NetworkPlayer, std::span<const uint8_t> packet, NetChannel) {
    NetMessageSplitter split(packet);
    NetMessageKind kind;
    std::span<const uint8_t> body;
    DecodedCall call;
    const auto now = Clock::now();
    while (split.Next(kind, body)) {
        if (kind != NetMessageKind::Call || DecodeCall(body, call) || call.argCount != 3) continue;
        int32_t seq;
        // Copied rather than cast, since the argument's bytes need not be aligned for an int32_t.
        std::memcpy(&seq, call.args[2].data, 4);
        const int sender = call.sender.id;
        // The id indexes lastSeen and sendTimes, both clients + 1 long, so an id outside 1 to
        // clients is passed over.
        if (sender <= 0 || sender >= static_cast<int>(lastSeen.size())) continue;
        ++totals.received;
        // A jump counts as the numbers it leaves out: 7 after 4 adds 7 - 4 - 1 = 2. Sequence
        // numbers start at 1 and lastSeen at 0, so a gap before the first arrival counts too.
        if (seq > lastSeen[sender] + 1) totals.dropped += static_cast<uint64_t>(seq - lastSeen[sender] - 1);
        // A late, older message must not move the mark back, or the next one would look like a
        // gap.
        lastSeen[sender] = std::max(lastSeen[sender], seq);
        const auto sentAt = totals.sendTimes[sender][seq % kHistory];
        totals.latencyMs.push_back(std::chrono::duration<float, std::milli>(now - sentAt).count());
    }
}

struct RelayFigures {
    double relayedPerSecond = 0, serverCpuPercent = 0, latencyP50Ms = 0, latencyP99Ms = 0;
    uint64_t dropped = 0;
};

// Runs the server on its own thread and the clients on the caller's, in stages: join, send for the
// given seconds, drain, stop, then work out the figures.
RelayFigures Run(const char* label, NetChannel channel, int clients, double seconds) {
    totals = Totals{};
    totals.sendTimes.resize(clients + 1);
    Relay relay;
    relay.session.InitializeServer(clients + 4, 0);
    std::atomic<bool> stop{false};
    std::atomic<double> serverCpu{0};
    std::thread server([&] {
        bool started = false;
        double cpu0 = 0;
        while (!stop.load()) {
            relay.session.Poll(relay, 1);
            relay.session.Flush();
            // The CPU count starts when all clients are in, which keeps the handshakes out of the
            // figure.
            if (!started && relay.session.connections().size() == static_cast<size_t>(clients)) {
                started = true;
                cpu0 = ThreadCpuSeconds();
            }
        }
        // Read on this thread, since ThreadCpuSeconds measures its caller.
        serverCpu = ThreadCpuSeconds() - cpu0;
        relay.session.Disconnect();
    });

    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < clients; ++i) {
        peers.push_back(std::make_unique<Peer>());
        peers.back()->index = i + 1;
        peers.back()->lastSeen.assign(clients + 1, 0);
        peers.back()->session.Connect("127.0.0.1", relay.session.port());
    }
    // After 10 seconds the run starts with the clients it has; one without a valid id is passed
    // over by the send loop.
    const auto joinBy = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < joinBy &&
           !std::all_of(peers.begin(), peers.end(), [](const auto& p) { return p->connected; }))
        for (auto& p : peers) p->session.Poll(*p), p->session.Flush();

    std::vector<uint8_t> message;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    auto nextTick = start;
    int32_t seq = 0;
    while (Clock::now() < end) {
        if (Clock::now() >= nextTick) {
            // One number per tick, shared by the clients, so each sender's sequence grows by one
            // per message.
            ++seq;
            for (auto& p : peers) {
                const int id = p->session.player().id;
                if (id <= 0 || id > clients) continue;
                message.clear();
                NetWriter w(message);
                w.Begin(NetMessageKind::Call);
                w.CallHeader(NetworkViewID(id), "UpdateTransform", RpcTarget::Others, NetworkPlayer(id), NetworkPlayer(0), 0, 0, 3);
                w.Arg(glm::vec3(static_cast<float>(seq), 1, 2));
                w.Arg(glm::quat(1, 0, 0, 0));
                w.Arg(seq);
                w.End();
                // Stored before the send, so that the latency includes the time spent in Send and
                // Flush.
                totals.sendTimes[id][seq % kHistory] = Clock::now();
                p->session.Send(NetworkPlayer(0), message, channel);
                p->session.Flush();
                ++totals.sent;
            }
            // Moves on by 1000 / 20 = 50 ms from the planned time, not from now: a tick due at 100
            // ms but served at 103 is still followed by one due at 150.
            nextTick += std::chrono::milliseconds(1000 / kRateHz);
        }
        for (auto& p : peers) p->session.Poll(*p);
        // Keeps the loop from spinning. A packet may wait this long to be polled, and the latency
        // includes that.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    // Let what is on the way arrive before counting.
    const auto drainUntil = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < drainUntil) {
        for (auto& p : peers) p->session.Poll(*p);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The server thread stores its CPU time as it ends, so the join has to come before the figures
    // are read.
    stop = true;
    server.join();
    for (auto& p : peers) p->session.Disconnect();

    auto& lat = totals.latencyMs;
    std::sort(lat.begin(), lat.end());
    // Needs the list sorted. Of 1,000 samples, 0.99 picks entry 990; the min keeps the index
    // inside, and an empty list gives 0.
    const auto pct = [&](double q) { return lat.empty() ? 0.f : lat[std::min(lat.size() - 1, static_cast<size_t>(lat.size() * q))]; };
    std::printf("net_load %s: %d clients, %.1f s, %d Hz\n", label, clients, wall, kRateHz);
    std::printf("  sent %llu, server received %llu, relayed %llu (%.0f/s, expected %d/s), clients received %llu, dropped %llu\n",
                static_cast<unsigned long long>(totals.sent), static_cast<unsigned long long>(relay.received.load()),
                static_cast<unsigned long long>(relay.relayed.load()), static_cast<double>(relay.relayed.load()) / wall,
                clients * (clients - 1) * kRateHz, static_cast<unsigned long long>(totals.received),
                static_cast<unsigned long long>(totals.dropped));
    // The server's CPU time also covers the 500 ms drain, hence the added 0.5: 3.05 s of CPU in a
    // 30 s run is 3.05 / 30.5 = 10%.
    std::printf("  server CPU %.1f%% of a core; relay latency p50 %.2f ms, p99 %.2f ms\n",
                100.0 * serverCpu.load() / (wall + 0.5), pct(0.5), pct(0.99));
    std::fflush(stdout);
    return {static_cast<double>(relay.relayed.load()) / wall, 100.0 * serverCpu.load() / (wall + 0.5), pct(0.5),
            pct(0.99), totals.dropped};
}

constexpr int kClients = 32;
double runSeconds = 30;

// One iteration holds both runs, one after the other, so it takes a little over twice runSeconds.
void BM_NetLoadRelay32(benchmark::State& state) {
    for (auto _ : state) {
        const RelayFigures stream = Run("state stream", NetChannel::StateStream, kClients, runSeconds);
        const RelayFigures reliable = Run("reliable", NetChannel::Reliable, kClients, runSeconds);
        state.counters["expected_per_s"] = kClients * (kClients - 1) * kRateHz;
        for (const auto& [prefix, f] : {std::pair{"stream_", stream}, std::pair{"reliable_", reliable}}) {
            const std::string p = prefix;
            state.counters[p + "relayed_per_s"] = f.relayedPerSecond;
            state.counters[p + "server_cpu_pct"] = f.serverCpuPercent;
            state.counters[p + "latency_p50_ms"] = f.latencyP50Ms;
            state.counters[p + "latency_p99_ms"] = f.latencyP99Ms;
            state.counters[p + "dropped"] = static_cast<double>(f.dropped);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // --seconds is ours; the rest goes to the benchmark library.
    std::vector<char*> rest{argv[0]};
    bool filtered = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A trailing --seconds without a number is not taken here; it goes on to the library,
        // which reports it as unrecognized.
        if (a == "--seconds" && i + 1 < argc) {
            runSeconds = std::atof(argv[++i]);
            // atof gives 0 for text that is not a number, and the negated test turns away NaN as
            // well.
            if (!(runSeconds > 0)) {
                std::fprintf(stderr, "usage: net_load [--seconds N] [--benchmark_* flags]\n");
                return 2;
            }
            continue;
        }
        if (a.rfind("--benchmark_filter=", 0) == 0) filtered = true;
        rest.push_back(argv[i]);
    }
    // A minute of relaying is too long for every run of scripts/bench: the
    // case exists only when a filter is given, and then the filter decides.
    if (filtered)
        benchmark::RegisterBenchmark("BM_NetLoadRelay32", BM_NetLoadRelay32)->Iterations(1)->Unit(benchmark::kSecond);
    else
        std::printf("net_load: BM_NetLoadRelay32 skipped; it runs when --benchmark_filter matches it\n");
    // Initialize takes out the flags it knows and lowers the count, so what is left beyond the
    // program name is unrecognized.
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 2;
    if (filtered) benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
