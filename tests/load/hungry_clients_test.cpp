// Two clients that ask more of the dedicated host than they take: one asks
// for its spawn area and stops reading, one asks for 10,000 chunks and
// reads. Both are raw sessions in this process; the host and a bot that
// joins meanwhile are real processes on 127.0.0.1. The bot's first view
// must still come whole, and the host must let the stopper go.
#include "engine/core/file.h"
#include "engine/core/time.h"
#include "engine/net/net_session.h"
#include "tests/testing/process.h"
#include "tests/testing/testing.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <regex>
#include <string>

namespace dravik::testing {
namespace {

using nlohmann::json;

constexpr int kSpawnDistance = 3;

// A client that speaks the chunk request itself: it learns the network
// object's view and the level prefix from the host's replay, then asks.
struct Asker final : NetSessionHandler {
    NetSession session;
    bool joined = false;
    NetworkViewID world;
    int32_t prefix = 0;
    int64_t replies = 0;

    void OnConnectedToServer() override { joined = true; }
    void OnPacket(NetworkPlayer, std::span<const uint8_t> packet, NetChannel) override {
        NetMessageSplitter split(packet);
        NetMessageKind kind;
        std::span<const uint8_t> body;
        while (split.Next(kind, body)) {
            DecodedCreate c;
            DecodedCall call;
            if (kind == NetMessageKind::Create && !DecodeCreate(body, c) && c.templateName == "kubrel_network")
                world = c.firstView, prefix = c.levelPrefix;
            else if (kind == NetMessageKind::Call && !DecodeCall(body, call) && call.method == "ReceiveVoxelData")
                ++replies;
        }
    }
    bool Ready() const { return joined && world.id != 0; }
    void Pump() { session.Poll(*this), session.Flush(); }
    // Up to `count` requests for the chunks around the origin, nearest rows first.
    void Ask(int count) {
        std::vector<uint8_t> out;
        const NetworkPlayer self = session.player();
        for (int r = 0, sent = 0; sent < count; ++r)
            for (int x = -r; x <= r && sent < count; ++x)
                for (int z = -r; z <= r && sent < count; ++z)
                    for (int y = -2; y <= 2 && sent < count; ++y) {
                        if (std::max(std::abs(x), std::abs(z)) != r) continue;
                        out.clear();
                        NetWriter w(out);
                        w.Begin(NetMessageKind::Call);
                        w.CallHeader(world, "SendVoxelData", RpcTarget::Server, self, NetworkPlayer(0), prefix, 0, 4);
                        w.Arg(ArgRef::Of(self)), w.Arg(ArgRef::Of(x)), w.Arg(ArgRef::Of(y)), w.Arg(ArgRef::Of(z));
                        w.End();
                        session.Send(NetworkPlayer(0), out, NetChannel::Reliable);
                        ++sent;
                    }
        session.Flush();
    }
};

TEST(HungryClientsTest, AClientThatStopsReadingAndOneThatAsksTenThousandChunksLeaveAJoinersFirstViewWhole) {
    if (Sanitized()) GTEST_SKIP() << "the first view is timed on the Release-like build, not the sanitizer's";
    TempDir dir;
    Process host({DRAVIK_SERVER, "--level", "sandbox", "--port", "0", "--bind", "127.0.0.1", "--max-players", "8",
                  "--data", dir.path() + "/host", "--spawn-distance", std::to_string(kSpawnDistance)});
    ASSERT_TRUE(host.WaitForLine("listening on 127.0.0.1:", 60)) << host.Output();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(host.Output(), m, std::regex("listening on 127\\.0\\.0\\.1:([0-9]+)")));
    const int port = std::stoi(m[1].str());

    Asker stopper, greedy;
    for (Asker* a : {&stopper, &greedy}) ASSERT_EQ(a->session.Connect("127.0.0.1", port), NetworkConnectionError::NoError);
    const double joinBy = Time::WallClock() + 10;
    while (!(stopper.Ready() && greedy.Ready()) && Time::WallClock() < joinBy) {
        stopper.Pump(), greedy.Pump();
        host.WaitForLine("\x01", 0.005);
    }
    ASSERT_TRUE(stopper.Ready() && greedy.Ready()) << host.Output();
    const NetworkPlayer stopperId = stopper.session.player();
    stopper.Ask(7 * 7 * 5);  // its spawn area; from now on it never reads
    greedy.Ask(10000);

    const std::string report = dir.path() + "/bot.json";
    Process bot({DRAVIK_SERVER, "--bot", "127.0.0.1:" + std::to_string(port), "--seconds", "3", "--seed", "7",
                 "--data", dir.path() + "/bot", "--report", report, "--spawn-distance", std::to_string(kSpawnDistance)});
    const double end = Time::WallClock() + 90;
    while (!bot.WaitForLine("bot report ", 0.005) && Time::WallClock() < end) {
        greedy.Pump();
        host.WaitForLine("\x01", 0);
    }
    ASSERT_EQ(bot.Wait(30), 0) << bot.Output();
    const json r = json::parse(File::ReadAll(report).value_or(""), nullptr, false);
    ASSERT_TRUE(r.is_object()) << bot.Output();
    EXPECT_EQ(r["desyncs"], 0);
    EXPECT_EQ(r["chunksUnanswered"], 0);
    const double firstView = r["firstFullViewMs"].get<double>();
    std::printf("first full view of %d chunks beside the two: %.1f ms; the greedy client had %lld replies\n",
                r["firstViewChunks"].get<int>(), firstView, static_cast<long long>(greedy.replies));
    EXPECT_GT(firstView, 0) << "the whole spawn area arrived";
    EXPECT_LT(firstView, 10000) << "and was not starved behind the others' backlogs";
    EXPECT_GT(greedy.replies, 0) << "the greedy client is served too, as fast as it reads";

    // The stopper goes, with a line naming it: it never acknowledges, never
    // says hello with a game key, and what it leaves unread is capped.
    const std::string who = "player " + std::to_string(stopperId.id) + " ";
    const auto gone = [&] {
        for (const std::string why : {"sent no matching game key", "stopped answering", "kept "})
            if (host.Output().find(who + why) != std::string::npos) return true;
        return false;
    };
    const double goneBy = Time::WallClock() + 30;
    while (!gone() && Time::WallClock() < goneBy) host.WaitForLine("\x01", 0.1);
    EXPECT_TRUE(gone()) << host.Output();
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait(30), 0) << host.Output();
}

}  // namespace
}  // namespace dravik::testing
