// What every client is told of the others, as real processes on 127.0.0.1:
// the roster (whole once on joining, then only what changed) and the
// characters' state streams (at the host's tick rate, not every frame).
#include "engine/core/file.h"
#include "tests/game/flow_peers.h"

#include <algorithm>
#include <cmath>

namespace dravik::testing {
namespace {

using nlohmann::json;

// The client's roster becomes the host's: same entries, same order, every field.
::testing::AssertionResult SameRoster(Peer& host, Peer& client, double seconds = 10) {
    json hostRoster, clientRoster;
    const double end = Time::WallClock() + seconds;
    while (Time::WallClock() < end) {
        hostRoster = host.Dump("roster");
        clientRoster = client.Dump("roster");
        if (hostRoster.is_array() && hostRoster == clientRoster) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "host " << hostRoster.dump() << "\nclient " << clientRoster.dump();
}

const json* Entry(const json& roster, const std::string& id) {
    for (const json& e : roster)
        if (e["ID"] == id) return &e;
    return nullptr;
}

TEST_F(FlowPeersTest, EveryClientsRosterIsTheHostsThroughJoinsScoresKeysLeavesAndALateJoin) {
    Peer host(Data("host"));
    const int port = HostIn(host, true);
    ASSERT_GT(port, 0);
    Peer ann(Data("ann")), bob(Data("bob"));
    JoinByAddress(ann, port, "Ann");
    ASSERT_TRUE(ann.Saw("your character has been spawn on a server side")) << ann.Output();
    JoinByAddress(bob, port, "Bob");
    ASSERT_TRUE(bob.Saw("your character has been spawn on a server side")) << bob.Output();
    EXPECT_TRUE(SameRoster(host, ann));
    EXPECT_TRUE(SameRoster(host, bob));
    ASSERT_EQ(host.Dump("roster").size(), 3u);

    // A score that changes once goes out once, and reaches both.
    host.Send("score 1 3 2");
    EXPECT_TRUE(host.Until("roster", [](const json& r) { return Entry(r, "1") && (*Entry(r, "1"))["Score"] == 3; }));
    EXPECT_TRUE(SameRoster(host, ann));
    EXPECT_TRUE(SameRoster(host, bob));

    // Bob claims another key: the host closes him, and Ann sees the key and the flag.
    bob.Send("rpc forged UpdatePlayerInfo s:2 i:0 i:0 s:- s:- s:forged b:1");
    ASSERT_TRUE(host.Saw("plays game key 'forged'; closing its connection")) << host.Output();
    EXPECT_TRUE(SameRoster(host, ann));
    const json afterKey = ann.Dump("roster");
    ASSERT_NE(Entry(afterKey, "2"), nullptr) << afterKey.dump();
    EXPECT_EQ((*Entry(afterKey, "2"))["GameKey"], "forged");
    EXPECT_EQ((*Entry(afterKey, "2"))["IsConnected"], false);

    // Cid comes and goes; his entry stays, marked disconnected.
    {
        Peer cid(Data("cid"));
        JoinByAddress(cid, port, "Cid");
        ASSERT_TRUE(cid.Saw("your character has been spawn on a server side")) << cid.Output();
        EXPECT_TRUE(SameRoster(host, cid));
        cid.Send("quit");
        ASSERT_TRUE(cid.Saw("Disconnected from server!")) << cid.Output();
    }
    EXPECT_TRUE(host.Until("roster", [](const json& r) { return Entry(r, "3") && (*Entry(r, "3"))["IsConnected"] == false; }));
    EXPECT_TRUE(SameRoster(host, ann));

    // Dan joins last: one whole copy, in the host's order, the gone included.
    Peer dan(Data("dan"));
    JoinByAddress(dan, port, "Dan");
    ASSERT_TRUE(dan.Saw("your character has been spawn on a server side")) << dan.Output();
    EXPECT_TRUE(SameRoster(host, dan));
    EXPECT_TRUE(SameRoster(host, ann));
    EXPECT_EQ(dan.Dump("roster").size(), 5u) << dan.Dump("roster").dump();
}

json Trace(Peer& peer, const std::string& file) {
    if (peer.Ask("savetrace ID " + file) != "ok") return json::array();
    return json::parse(File::ReadAll(file).value_or(""), nullptr, false);
}

// Host position along the walk at wall time t, from its own trace.
double HostXAt(const json& trace, double t) {
    for (size_t i = 1; i < trace.size(); ++i) {
        const double t0 = trace[i - 1][0], t1 = trace[i][0];
        if (t1 < t) continue;
        const double x0 = trace[i - 1][1], x1 = trace[i][1];
        return t1 > t0 ? x0 + (x1 - x0) * (t - t0) / (t1 - t0) : x1;
    }
    return trace.back()[1];
}

TEST_F(FlowPeersTest, AnotherPlayersCharacterAtTheTickRateFollowsItsWalkEveryFrame) {
    constexpr double kSpeed = 4, kSeconds = 3, kTick = 1.0 / 20;
    Peer host(Data("host"));
    const int port = HostIn(host, true);
    ASSERT_GT(port, 0);
    ASSERT_TRUE(host.Until("characters", [](const json& c) { return c.size() == 1; }));
    Peer ann(Data("ann"));
    JoinByAddress(ann, port, "Ann");
    ASSERT_TRUE(ann.Saw("your character has been spawn on a server side")) << ann.Output();
    ASSERT_TRUE(ann.Until("characters", [](const json& c) { return c.size() == 2; }));

    host.Send("trace 0");
    ann.Send("trace 0");
    host.Send("walk 1 0 " + std::to_string(kSpeed) + " " + std::to_string(kSeconds));
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds + 1));
    // On a busy machine the peers' frames run late and the walk may not be
    // over yet: wait until the host's character has stood still half a
    // second, then give the copy that long again to take the last states.
    const auto stoodStill = [&](const json& trace) {
        if (trace.size() < 2) return false;
        const double end = trace.back()[0], x = trace.back()[1];
        for (const json& s : trace)
            if (double(s[0]) > end - 0.5 && std::abs(double(s[1]) - x) > 1e-4) return false;
        return double(trace.back()[0]) - double(trace[0][0]) > kSeconds;
    };
    for (int i = 0; i < 20 && !stoodStill(Trace(host, Data("host") + "/trace.json")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const json truth = Trace(host, Data("host") + "/trace.json"), seen = Trace(ann, Data("ann") + "/trace.json");
    ASSERT_GT(truth.size(), 20u);
    ASSERT_GT(seen.size(), 20u);
    const double start = truth[0][0], walked = kSpeed * kSeconds;
    ASSERT_GT(double(truth.back()[1]) - double(truth[0][1]), walked * 0.9) << "the host's character walked";

    // Every frame of the walk (after the first ticks) the copy trails the
    // host by at most what the receiver's halving leaves at this tick rate,
    // with room for a late frame; it never runs backwards, and it moves
    // about once a tick, not once a frame. A busy machine can hold both
    // processes' frames back for a moment: while no state has come for
    // longer than two ticks, the copy may also trail by the walk of that
    // wait, and such waits must stay rare.
    const double tolerance = kSpeed * 4 * kTick;
    int frames = 0, moves = 0, waiting = 0;
    double lastX = seen[0][1], lastMove = seen[0][0];
    for (const json& s : seen) {
        const double t = s[0], x = s[1];
        if (x != lastX) lastMove = t;
        if (t < start + 0.5 || t > start + kSeconds) {
            lastX = x;
            continue;
        }
        ++frames;
        const double wait = std::max(0.0, t - lastMove - 2 * kTick);
        waiting += wait > 0;
        EXPECT_LE(std::abs(HostXAt(truth, t) - x), tolerance + kSpeed * wait) << "at " << t - start << " s";
        EXPECT_GE(x, lastX - 1e-4) << "at " << t - start << " s";
        moves += x != lastX;
        lastX = x;
    }
    EXPECT_LT(waiting, frames / 5) << "the stream stalled for most of the walk";
    EXPECT_GT(frames, moves) << "more frames than stream values: the copy is drawn between them";
    const double perSecond = moves / (kSeconds - 0.5);
    EXPECT_LE(perSecond, 1.0 / kTick + 3) << "no more than one state a tick";
    EXPECT_GE(perSecond, 0.5 / kTick) << "the stream kept coming";
    // Once the walk is over the copy stands where the host's does.
    EXPECT_NEAR(double(seen.back()[1]), double(truth.back()[1]), 0.05);
}

}  // namespace
}  // namespace dravik::testing
