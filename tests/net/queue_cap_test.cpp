// tests/net/queue_cap_test.cpp
//
// What a server keeps queued for a client that stops reading: real ENet
// sessions on 127.0.0.1 in this process, one client that reads and one
// that stops polling after the handshake while the server keeps sending;
// and how far a client has acknowledged the bulk channel.
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/net/net_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace dravik {
namespace {

// Drives real NetSession objects by hand in one process to see how the server accounts for bytes a
// client has not acknowledged. The tests queue messages on the server, then call a local pump
// lambda that flushes and polls the sessions and sleeps 2 ms. Leaving a client out of the pump is
// how it stops reading, so its share of the server's queue can grow. Each session reports to its
// own Recorder while it is polled, and the tests compare those notes with the server's per-player
// counters.
struct Recorder final : NetSessionHandler {
    std::vector<NetworkPlayer> left;
    std::vector<std::pair<NetChannel, size_t>> packets;  // channel, bytes
    bool connected = false;
    void OnPacket(NetworkPlayer, std::span<const uint8_t> packet, NetChannel channel) override {
        packets.emplace_back(channel, packet.size());
    }
    void OnPlayerDisconnected(NetworkPlayer p) override { left.push_back(p); }
    void OnConnectedToServer() override { connected = true; }
    bool Left(NetworkPlayer p) const { return std::find(left.begin(), left.end(), p) != left.end(); }
};

// The body is a run of 32-bit counters rather than a proper call header, since the Recorder looks
// at nothing but channel and size. Message(2048) carries 2048 * 4 = 8192 bytes plus framing, so
// callers take size() when they need the exact total.
std::vector<uint8_t> Message(size_t words) {
    std::vector<uint8_t> out;
    NetWriter w(out);
    w.Begin(NetMessageKind::Call);
    for (size_t i = 0; i < words; ++i) w.U32(static_cast<uint32_t>(i));
    w.End();
    return out;
}

TEST(NetQueueCap, AClientThatStopsReadingIsDroppedOnceItStaysOverTheCapAndAReaderIsNot) {
    NetSettings settings;
    settings.bindAddress = "127.0.0.1";
    settings.peerTimeoutMs = 60000;  // so the cap, not ENet's own time-out, is what ends it
    // 32 chunks of 8192 payload bytes make 262144, which is 256 * 1024, so a client that
    // acknowledges nothing crosses the cap after about 32 turns.
    settings.queueCapBytes = 256 * 1024;
    settings.queueOverCapMs = 1000;
    NetSession server(settings), reader(settings), stopper(settings);
    Recorder host, r, s;
    ASSERT_EQ(server.InitializeServer(4, 0), NetworkConnectionError::NoError);
    ASSERT_EQ(reader.Connect("127.0.0.1", server.port()), NetworkConnectionError::NoError);
    ASSERT_EQ(stopper.Connect("127.0.0.1", server.port()), NetworkConnectionError::NoError);
    const auto pump = [&](bool stopperReads) {
        server.Flush();
        server.Poll(host);
        reader.Poll(r);
        reader.Flush();
        if (stopperReads) stopper.Poll(s), stopper.Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    // The deadline turns a failed handshake into a failed assertion instead of an endless loop.
    const double joinBy = Time::WallClock() + 5;
    while (!(r.connected && s.connected) && Time::WallClock() < joinBy) pump(true);
    ASSERT_TRUE(r.connected && s.connected);
    // Both clients join at the same time and either may be numbered first, so the ids are read
    // back, not assumed.
    const NetworkPlayer readerId = reader.player(), stopperId = stopper.player();

    // The server goes on sending 8 KiB a turn to both; the stopper never polls again.
    LogCapture log;
    const std::vector<uint8_t> chunk = Message(2048), stream = Message(16);
    // Zero means "not seen yet" for both times; the loop and the asserts below depend on that.
    double overAt = 0, droppedAt = 0;
    uint64_t readerMax = 0, streamsWhileOver = 0;
    const double end = Time::WallClock() + 8;
    while (droppedAt == 0 && Time::WallClock() < end) {
        server.Send(readerId, chunk, NetChannel::Reliable);
        server.Send(stopperId, chunk, NetChannel::Reliable);
        // The extra 0.1 s gives the server some turns beyond the crossing before a state stream is
        // tried.
        if (overAt > 0 && Time::WallClock() > overAt + 0.1) {
            // Past the cap a state stream is not worth queueing.
            const uint64_t before = server.QueuedBytes(stopperId);
            server.Send(stopperId, stream, NetChannel::StateStream);
            // No pump runs between the two readings, so the difference is what this one send
            // added.
            streamsWhileOver += server.QueuedBytes(stopperId) - before;
        }
        pump(false);
        readerMax = std::max(readerMax, server.QueuedBytes(readerId));
        // Set once, at the first reading over the cap, so it marks the start of the time that is
        // measured below.
        if (overAt == 0 && server.QueuedBytes(stopperId) > settings.queueCapBytes) overAt = Time::WallClock();
        if (host.Left(stopperId)) droppedAt = Time::WallClock();
    }
    ASSERT_GT(overAt, 0) << "what the stopper did not acknowledge piled up";
    ASSERT_GT(droppedAt, 0) << log.Dump();
    // overAt is sampled after a pump and may lag the moment the server began counting, hence 0.9
    // rather than the full 1.0 s. The upper bound leaves room for a slow machine.
    EXPECT_GE(droppedAt - overAt, 0.9);
    EXPECT_LT(droppedAt - overAt, 3.0);
    EXPECT_EQ(server.QueuedBytes(stopperId), 0u) << "what it held is gone with it";
    EXPECT_EQ(streamsWhileOver, 0u);
    // Counts the lines that both start and end as expected; exactly one means the drop is reported
    // once, not every turn.
    int lines = 0;
    for (const LogLine& line : log.Lines())
        lines += line.text.find("Net: player " + std::to_string(stopperId.id) + " kept ") == 0 &&
                 line.text.ends_with("over the cap of 256 KiB, for 1.0 s; dropping it");
    EXPECT_EQ(lines, 1) << log.Dump();

    // The reader acknowledged as it went and plays on.
    EXPECT_FALSE(host.Left(readerId));
    EXPECT_LT(readerMax, settings.queueCapBytes);
    EXPECT_TRUE(server.HasPlayer(readerId));
    EXPECT_FALSE(server.HasPlayer(stopperId));
}

TEST(NetQueueCap, BulkIsAcknowledgedOnlyWithAllBeforeItAndTravelsApart) {
    NetSettings settings;
    settings.bindAddress = "127.0.0.1";
    NetSession server(settings), client(settings);
    Recorder host, c;
    ASSERT_EQ(server.InitializeServer(2, 0), NetworkConnectionError::NoError);
    ASSERT_EQ(client.Connect("127.0.0.1", server.port()), NetworkConnectionError::NoError);
    const auto pump = [&](bool clientReads) {
        server.Flush();
        server.Poll(host);
        if (clientReads) client.Poll(c), client.Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    const double joinBy = Time::WallClock() + 5;
    while (!c.connected && Time::WallClock() < joinBy) pump(true);
    ASSERT_TRUE(c.connected);
    for (int i = 0; i < 20; ++i) pump(true);  // the replay is through
    // Drops what arrived while joining, so the counts at the end cover just the packets sent
    // below.
    c.packets.clear();
    const NetworkPlayer id = client.player();
    EXPECT_EQ(server.BulkQueued(id, 0), 0u);

    // Three packets on one bulk lane, one on another and one ordinary
    // packet; the client does not read yet.
    uint64_t bulk = 0;
    // The sizes rise with each send, so arrival in order shows up later as a sorted list of sizes.
    for (const size_t words : {100, 200, 300}) {
        const std::vector<uint8_t> m = Message(words);
        server.Send(id, m, BulkLane(0));
        bulk += m.size();
        EXPECT_EQ(server.BulkQueued(id, 0), bulk) << "counted from the moment it is queued";
        pump(false);
    }
    // The Recorder sees NetChannel::Bulk for either lane, so this packet is told apart by a size
    // none of the other three has.
    const std::vector<uint8_t> other = Message(50);
    server.Send(id, other, BulkLane(1));
    server.Send(id, Message(7), NetChannel::Reliable);
    EXPECT_EQ(server.BulkQueued(id, 0), bulk);
    EXPECT_EQ(server.BulkQueued(id, 1), other.size());
    // At least 25 * 2 = 50 ms in which the server flushes and the client stays silent, so a count
    // that rose on sending alone would show.
    for (int i = 0; i < 25; ++i) pump(false);
    EXPECT_EQ(server.BulkAcknowledged(id, 0), 0u) << "nothing reached a client that does not read";
    EXPECT_EQ(server.BulkAcknowledged(id, 1), 0u);

    // An empty queue means everything sent was acknowledged, so the totals below are final.
    const double by = Time::WallClock() + 5;
    while (server.QueuedBytes(id) > 0 && Time::WallClock() < by) pump(true);
    EXPECT_EQ(server.BulkAcknowledged(id, 0), bulk);
    EXPECT_EQ(server.BulkAcknowledged(id, 1), other.size());
    EXPECT_EQ(server.BulkAcknowledged(id, 2), 0u);
    std::vector<size_t> bulkPackets;
    for (const auto& p : c.packets)
        if (p.first == NetChannel::Bulk && p.second != other.size()) bulkPackets.push_back(p.second);
    ASSERT_EQ(bulkPackets.size(), 3u);
    EXPECT_TRUE(std::is_sorted(bulkPackets.begin(), bulkPackets.end())) << "one lane keeps its order";
    EXPECT_EQ(std::count(c.packets.begin(), c.packets.end(), std::make_pair(NetChannel::Bulk, other.size())), 1);
    EXPECT_EQ(std::count_if(c.packets.begin(), c.packets.end(),
                            [](const auto& p) { return p.first == NetChannel::Reliable; }),
              1);
}

}  // namespace
}  // namespace dravik
