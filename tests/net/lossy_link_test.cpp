// tests/net/lossy_link_test.cpp
//
// Sessions on 127.0.0.1 talking through a relay that loses datagrams at
// random both ways: every reliable message still arrives once, in the
// order of its channel, with urgent packets sent twice and resends sooner
// than ENet's own. The relay is a thread of this test; it stops with it.
#include "engine/core/time.h"
#include "engine/net/net_session.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace dravik {
namespace {

// Client <-> relay <-> server, dropping `lossPercent` of the datagrams each way.
class LossyRelay {
public:
    // The thread starts last, once both sockets, the server's address and the port are in place,
    // because Run uses the sockets and the address from its first turn.
    LossyRelay(int serverPort, int lossPercent, uint32_t seed) : loss(lossPercent), rng(seed) {
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<uint16_t>(serverPort));
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        toClient = Bound();
        toServer = Bound();
        // Bound leaves the port to the system, so the relay has to ask which one it got before a
        // client can be told where to connect.
        sockaddr_in at{};
        socklen_t size = sizeof at;
        ::getsockname(toClient, reinterpret_cast<sockaddr*>(&at), &size);
        listenPort = ntohs(at.sin_port);
        worker = std::thread([this] { Run(); });
    }
    // The join comes before the closes: the worker must not poll a descriptor that is closed or
    // already reused. It sees `stop` within about 10 ms, the poll timeout.
    ~LossyRelay() {
        stop = true;
        worker.join();
        ::close(toClient);
        ::close(toServer);
    }
    int port() const { return listenPort; }
    int dropped() const { return droppedCount; }

private:
    static int Bound() {
        // The zeroed address leaves the port at 0, which lets the kernel choose a free one, so
        // parallel test runs do not collide.
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
        return fd;
    }
    // A loss of 20 drops the rolls 0 to 19 out of 0 to 99. Only the relay thread rolls, so the
    // generator needs no lock.
    bool Lose() { return std::uniform_int_distribution<int>(0, 99)(rng) < loss; }
    void Run() {
        uint8_t buffer[4096];
        while (!stop) {
            // Two sockets keep the directions apart: the client knows only toClient's port, and
            // the server sees toServer's address as its peer.
            pollfd fds[2] = {{toClient, POLLIN, 0}, {toServer, POLLIN, 0}};
            if (::poll(fds, 2, 10) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                // Replies go to whoever sent last, so the relay serves one client. The size is set
                // anew each time because recvfrom overwrites it.
                socklen_t size = sizeof client;
                const ssize_t n = ::recvfrom(toClient, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&client), &size);
                haveClient = true;
                // The increment runs only when Lose() says so and yields a non-zero count, so the
                // bracket is true exactly for a dropped datagram.
                if (n > 0 && !(Lose() && ++droppedCount))
                    ::sendto(toServer, buffer, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&server), sizeof server);
            }
            if (fds[1].revents & POLLIN) {
                const ssize_t n = ::recv(toServer, buffer, sizeof buffer, 0);
                if (n > 0 && haveClient && !(Lose() && ++droppedCount))
                    ::sendto(toClient, buffer, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&client), sizeof client);
            }
        }
    }

    int loss;
    std::mt19937 rng;
    sockaddr_in server{}, client{};
    bool haveClient = false;
    int toClient = -1, toServer = -1, listenPort = 0;
    // The test thread reads the count and sets `stop` while the worker runs, hence the atomics.
    std::atomic<int> droppedCount{0};
    std::atomic<bool> stop{false};
    std::thread worker;
};

// What arrived, per channel: the numbers the messages carried, in order.
struct Numbers final : NetSessionHandler {
    std::map<NetChannel, std::vector<uint32_t>> got;
    bool connected = false;
    int lost = 0;
    void OnPacket(NetworkPlayer, std::span<const uint8_t> packet, NetChannel channel) override {
        NetMessageSplitter split(packet);
        NetMessageKind kind;
        std::span<const uint8_t> body;
        while (split.Next(kind, body)) {
            // The body is just the number Numbered wrote, not a real call, so it is read directly
            // instead of through DecodeCall.
            uint32_t n = 0;
            if (NetReader(body).U32(n)) got[channel].push_back(n);
        }
    }
    void OnConnectedToServer() override { connected = true; }
    // The client hears of a broken link here, the server through OnPlayerDisconnected; both add to
    // one count that must stay 0.
    void OnDisconnected(NetworkDisconnection) override { ++lost; }
    void OnPlayerDisconnected(NetworkPlayer) override { ++lost; }
};

std::vector<uint8_t> Numbered(uint32_t n) {
    std::vector<uint8_t> out;
    NetWriter w(out);
    w.Begin(NetMessageKind::Call);
    w.U32(n);
    w.End();
    return out;
}

std::vector<uint32_t> UpTo(uint32_t count) {
    std::vector<uint32_t> all(count);
    for (uint32_t i = 0; i < count; ++i) all[i] = i;
    return all;
}

TEST(NetLossyLink, ReliableUrgentAndBulkMessagesArriveOnceEachInTheirOrderBothWays) {
    NetSettings settings;
    settings.bindAddress = "127.0.0.1";
    // At 20 percent loss each way a message and its acknowledgement both get through about 64
    // times in 100 (0.8 * 0.8), so the timeouts are generous.
    settings.connectTimeoutMs = 15000;
    settings.peerTimeoutMs = 30000;
    NetSession server(settings), client(settings);
    Numbers host, guest;
    ASSERT_EQ(server.InitializeServer(2, 0), NetworkConnectionError::NoError);
    // The server has to be listening first, as the relay needs its port. Declared after the
    // sessions, the relay is destroyed before them.
    LossyRelay relay(server.port(), 20, 7);
    ASSERT_EQ(client.Connect("127.0.0.1", relay.port()), NetworkConnectionError::NoError);
    // Both sessions run on this thread; the short sleep gives the relay time to pass datagrams on.
    const auto pump = [&] {
        server.Poll(host);
        server.Flush();
        client.Poll(guest);
        client.Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    const double joinBy = Time::WallClock() + 15;
    while (!guest.connected && Time::WallClock() < joinBy) pump();
    ASSERT_TRUE(guest.connected);
    const NetworkPlayer id = client.player();

    // A few messages a turn on every reliable kind of channel, both ways.
    constexpr uint32_t kCount = 300;
    const NetChannel channels[] = {NetChannel::Reliable, NetChannel::Urgent, BulkLane(1)};
    // 300 turns, three channels and two directions make 1,800 messages, spread out by the pump on
    // every turn.
    for (uint32_t n = 0; n < kCount; ++n) {
        for (const NetChannel channel : channels) {
            client.Send(NetworkPlayer(0), Numbered(n), channel);
            server.Send(id, Numbered(n), channel);
        }
        pump();
    }
    // Waits for enough messages only; order and duplicates are judged below. What went out on
    // BulkLane(1) is looked up under Bulk.
    const auto done = [&](const Numbers& side) {
        for (const NetChannel channel : {NetChannel::Reliable, NetChannel::Urgent, NetChannel::Bulk}) {
            const auto it = side.got.find(channel);
            if (it == side.got.end() || it->second.size() < kCount) return false;
        }
        return true;
    };
    const double deadline = Time::WallClock() + 30;
    while (!(done(host) && done(guest)) && Time::WallClock() < deadline) pump();

    // Without a single drop the test would have shown nothing about loss.
    EXPECT_GT(relay.dropped(), 0);
    EXPECT_EQ(host.lost + guest.lost, 0);
    for (const Numbers* side : {&host, &guest})
        for (const NetChannel channel : {NetChannel::Reliable, NetChannel::Urgent, NetChannel::Bulk}) {
            SCOPED_TRACE(::testing::Message() << (side == &host ? "to the server" : "to the client") << ", channel "
                                            << static_cast<int>(channel));
            // Comparing whole lists catches a gap, a duplicate and a swap at once. A channel that
            // got nothing compares as an empty list, so it fails with a readable message instead
            // of at() throwing.
            EXPECT_EQ(side->got.count(channel) ? side->got.at(channel) : std::vector<uint32_t>{}, UpTo(kCount));
        }
}

}  // namespace
}  // namespace dravik
