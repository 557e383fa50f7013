// bench/net/net_bench.cpp
//
// The network's hot paths: a call encoded and decoded to a ready argument
// pack (counting heap allocations), reliable throughput between two
// sessions on loopback, and the round trip of a call answered by a call.
#include "bench/main/heap_count.h"
#include "engine/core/component.h"
#include "engine/core/type_info.h"
#include "engine/net/net_codec.h"
#include "engine/net/net_session.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

// Every heap allocation of the process is counted, so a case can report
// how many it made per call.

namespace dravik {
namespace {

// The method bodies stay empty: the benchmark stops once the arguments are bound, and only the
// method table of this class is used.
class BenchTarget : public Component {
    DRAVIK_COMPONENT(BenchTarget, Component)
public:
    void UpdatePlayerPosition(NetworkPlayer player, int32_t x, int32_t y, int32_t z) {}
    void ReceiveChunk(NetBytes data) {}
};

}  // namespace

DRAVIK_METHODS(BenchTarget, Rpc(&BenchTarget::UpdatePlayerPosition, Sender::AnyClient),
               Rpc(&BenchTarget::ReceiveChunk, Sender::Server))

namespace {

// Encodes with `write`, then splits, decodes, finds the method and binds.
template <typename Write>
void EncodeDecode(benchmark::State& state, std::string_view method, uint8_t argc, Write write, size_t payload) {
    const MethodTable& table = *BenchTarget::StaticType().methods;
    std::vector<uint8_t> buffer;
    // Room for the 8 KiB case with its header, so that the buffer does not grow while allocations
    // are counted.
    buffer.reserve(16 * 1024);
    NetArgPack pack;
    // One warm-up round so the pack's storage has its capacity.
    auto once = [&] {
        buffer.clear();
        NetWriter w(buffer);
        w.Begin(NetMessageKind::Call);
        w.CallHeader(NetworkViewID(1234), method, RpcTarget::Others, NetworkPlayer(1), NetworkPlayer(0), 0, 0, argc);
        write(w);
        w.End();
        NetMessageSplitter split(buffer);
        NetMessageKind kind;
        std::span<const uint8_t> body;
        DecodedCall call;
        DecodeFailure failure;
        // DecodeCall returns something that is true on failure, hence the negation. Next has to
        // come first, as it sets the body that is decoded.
        bool ok = split.Next(kind, body) && !DecodeCall(body, call);
        const MethodEntry* entry = ok ? table.Find(call.method) : nullptr;
        // Bind runs only for a method that was found, and under the caps of that method's own
        // policy.
        ok = entry && pack.Bind(call, entry->policy.caps, failure);
        benchmark::DoNotOptimize(entry);
        benchmark::DoNotOptimize(pack.refs());
        return ok;
    };
    // The warm-up round also checks the whole trip; without this, a decode that fails early would
    // be timed as a fast one.
    if (!once()) state.SkipWithError("round trip failed");
    const uint64_t before = bench::HeapAllocations();
    for (auto _ : state) once();
    state.counters["allocs_per_call"] =
        benchmark::Counter(static_cast<double>(bench::HeapAllocations() - before) / static_cast<double>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload));
}

void BM_RpcEncodeDecode(benchmark::State& state, int which) {
    if (which == 0) {
        // The 4 is the argument count written into the header and must match the Arg calls. The 16
        // is the payload, four arguments at 4 bytes each, without the header.
        EncodeDecode(state, "UpdatePlayerPosition", 4, [](NetWriter& w) {
            w.Arg(NetworkPlayer(3)), w.Arg(int32_t(10)), w.Arg(int32_t(-20)), w.Arg(int32_t(30));
        }, 16);
    } else {
        // Static, so that the lambda can use it without a capture. It is built before EncodeDecode
        // starts to count allocations.
        static const NetBytes chunk(8 * 1024, 7);
        EncodeDecode(state, "ReceiveChunk", 1, [](NetWriter& w) { w.Arg(chunk); }, chunk.size());
    }
}
BENCHMARK_CAPTURE(BM_RpcEncodeDecode, Small, 0);
BENCHMARK_CAPTURE(BM_RpcEncodeDecode, ChunkData8KiB, 1);

NetSettings Loopback() {
    NetSettings s;
    s.bindAddress = "127.0.0.1";
    return s;
}

// A server on its own thread with its own host; `onPacket` sees every packet.
class HelperServer final : public NetSessionHandler {
public:
    // The session listens before the thread starts, so port is set once the constructor returns.
    // From then on the session belongs to the thread, and handle runs there too, so whatever the
    // callback shares with the benchmark must be synchronised.
    explicit HelperServer(std::function<void(NetSession&, NetworkPlayer, std::span<const uint8_t>)> onPacket)
        : session(Loopback()), handle(std::move(onPacket)) {
        session.InitializeServer(4, 0);
        port = session.port();
        thread = std::thread([this] {
            while (!stop.load()) {
                session.Poll(*this, 1);
                session.Flush();
            }
            session.Disconnect();
        });
    }
    ~HelperServer() override {
        // The thread uses the members, so it has to be joined before they are destroyed. It
        // disconnects the session itself on its way out.
        stop = true;
        thread.join();
    }
    void OnPacket(NetworkPlayer from, std::span<const uint8_t> packet, NetChannel) override { handle(session, from, packet); }
    int port = 0;

private:
    NetSession session;
    std::function<void(NetSession&, NetworkPlayer, std::span<const uint8_t>)> handle;
    std::atomic<bool> stop{false};
    std::thread thread;
};

// Has no thread of its own: packets are handled while the benchmark's thread is in Poll, so
// connected needs no atomic.
struct Client final : NetSessionHandler {
    NetSession session{Loopback()};
    bool connected = false;
    std::function<void(std::span<const uint8_t>)> onPacket;
    void OnConnectedToServer() override { connected = true; }
    void OnPacket(NetworkPlayer, std::span<const uint8_t> packet, NetChannel) override {
        if (onPacket) onPacket(packet);
    }
    // Gives up after 5 seconds and returns false. The flag changes inside Poll, through
    // OnConnectedToServer.
    bool Join(int port) {
        session.Connect("127.0.0.1", port);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!connected && std::chrono::steady_clock::now() < end) session.Poll(*this, 1);
        return connected;
    }
};

// Payload bytes inside the call messages of a packet.
size_t PayloadOf(std::span<const uint8_t> packet) {
    NetMessageSplitter split(packet);
    NetMessageKind kind;
    std::span<const uint8_t> body;
    size_t bytes = 0;
    DecodedCall call;
    // A packet can carry several messages, so the walk goes to its end: two one-argument calls of
    // 4,096 bytes add 8,192.
    while (split.Next(kind, body))
        if (kind == NetMessageKind::Call && !DecodeCall(body, call) && call.argCount == 1) bytes += call.args[0].count;
    return bytes;
}

void BM_ReliableThroughput(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    // Declared before the server, so that it outlives the thread that adds to it.
    std::atomic<uint64_t> received{0};
    HelperServer server([&](NetSession&, NetworkPlayer, std::span<const uint8_t> packet) { received += PayloadOf(packet); });
    Client client;
    if (!client.Join(server.port)) return state.SkipWithError("no connection");
    const NetBytes payload(size, 0x5a);
    std::vector<uint8_t> message;
    // The message is encoded once and sent again in each pass, so encoding is not part of the
    // throughput.
    NetWriter w(message);
    w.Begin(NetMessageKind::Call);
    w.CallHeader(NetworkViewID(1), "ReceiveChunk", RpcTarget::Server, NetworkPlayer(1), NetworkPlayer(0), 0, 0, 1);
    w.Arg(payload);
    w.End();
    uint64_t sent = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        client.session.Send(NetworkPlayer(0), message, NetChannel::Reliable);
        sent += size;
        // Flush in batches of about 64 KiB, and keep acks flowing.
        if ((sent / size) % std::max<size_t>(1, 65536 / size) == 0) {
            // Reached at each 16th message with 4,096-byte payloads and at each 8th with 8,192;
            // the max keeps the divisor at 1 for payloads above 64 KiB.
            client.session.Flush();
            client.session.Poll(client);
        }
    }
    // Sends what the last, unfinished batch left queued.
    client.session.Flush();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (received.load() < sent && std::chrono::steady_clock::now() < end) client.session.Poll(client, 1);
    // The clock stops once the server has counted all bytes or the 30 seconds are over, so the
    // rate is one of delivery and not of queueing.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["payload_MB_per_s"] = benchmark::Counter(static_cast<double>(received.load()) / seconds / 1e6);
    state.SetBytesProcessed(static_cast<int64_t>(received.load()));
    client.session.Disconnect();
}
// Real time, because the server's share of the work is on another thread, which the benchmark
// thread's CPU time does not include.
BENCHMARK(BM_ReliableThroughput)->Arg(4096)->Arg(8192)->UseRealTime()->MinTime(2.0);

void BM_RoundTripCall(benchmark::State& state) {
    // The server answers every call with a call back to its sender.
    HelperServer server([](NetSession& s, NetworkPlayer from, std::span<const uint8_t> packet) {
        s.Send(from, packet, NetChannel::Reliable);
        s.Flush();
    });
    Client client;
    if (!client.Join(server.port)) return state.SkipWithError("no connection");
    bool answered = false;
    client.onPacket = [&](std::span<const uint8_t>) { answered = true; };
    std::vector<uint8_t> message;
    NetWriter w(message);
    w.Begin(NetMessageKind::Call);
    w.CallHeader(NetworkViewID(1), "PingTest", RpcTarget::Server, NetworkPlayer(1), NetworkPlayer(0), 0, 0, 1);
    w.Arg(1.5f);
    w.End();
    std::vector<double> micros;
    for (auto _ : state) {
        // Cleared before the send. With one call under way at a time, whichever packet comes next
        // counts as its answer.
        answered = false;
        const auto t0 = std::chrono::steady_clock::now();
        client.session.Send(NetworkPlayer(0), message, NetChannel::Reliable);
        client.session.Flush();
        while (!answered) client.session.Poll(client, 0);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["p50_us"] = micros[micros.size() / 2];
        // Of 200 sorted times, p50 is entry 100 and p99 entry 198; the min keeps the index inside
        // the list.
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
    client.session.Disconnect();
}
BENCHMARK(BM_RoundTripCall)->UseRealTime();

}  // namespace
}  // namespace dravik
