// The shared world as the game plays it, in real processes on 127.0.0.1:
// hosts and clients come in through the game flow (the menu, the roster,
// the spawn through the host) into the small shared level.
#include "tests/game/flow_peers.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>

namespace dravik::testing {
namespace {

using nlohmann::json;

// Checks what a shared world keeps and who gets to see it, by driving game processes with text
// commands and reading their state back as JSON. A networked edit travels through the host, so the
// tests poll with Until for its result. The first test stops a host and starts another on the same
// folder, the second plays with no network, and the table runs its rows one after another on the
// same host and two clients.
TEST_F(FlowPeersTest, AHostThatLeavesRightAfterAnEditKeepsItForTheNextHost) {
    int port = 0;
    auto server = StartDedicated(Data("server"), port);
    ASSERT_GT(port, 0) << server->Output();
    Peer client(Data("client"));
    JoinAndHoldSpawnChunk(client, port, "Ann");
    // Picks a block the cell does not hold yet, 8 if it is 7 and otherwise 7. With the block
    // already there, the wait below would pass without an edit.
    const std::string before = client.Dump("chunk 0 2 0 3 4 5")["block"].dump();
    const int block = before == "7" ? 8 : 7;
    ASSERT_EQ(client.Ask("edit ID place 3 4 5 0 2 0 " + std::to_string(block)), "ok");
    // Applied on the host: the edit came back to its sender.
    ASSERT_TRUE(client.Until("chunk 0 2 0 3 4 5", [&](const json& c) { return c["block"] == block; }))
        << client.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // SIGTERM can be handled, so the host has the chance to write its world before it exits; the
    // edit is then only a moment old.
    server->Signal(SIGTERM);
    EXPECT_EQ(server->Wait(kSlow), 0) << server->Output();
    EXPECT_TRUE(client.WaitScene("flow_menu")) << client.Output();
    EXPECT_TRUE(client.Until("popup", [](const json& p) { return p == "Disconnected from server!"; }))
        << client.Dump("popup");

    // The same folder hosts again, and a newcomer is served the edit.
    auto again = StartDedicated(Data("server"), port);
    ASSERT_GT(port, 0) << again->Output();
    // A folder of its own, apart from the first client's, so the edited block can only have come
    // from the host.
    Peer newcomer(Data("newcomer"));
    JoinAndHoldSpawnChunk(newcomer, port, "Bob");
    EXPECT_EQ(newcomer.Dump("chunk 0 2 0 3 4 5")["block"], block) << again->Output();
    again->Signal(SIGTERM);
    EXPECT_EQ(again->Wait(kSlow), 0);
}

TEST_F(FlowPeersTest, TheSharedLevelPlayedAloneFillsAndEditsItself) {
    Peer alone(Data("alone"));
    ASSERT_TRUE(alone.Ready());
    alone.Send("set UserName Ann");
    alone.Send("create flow_level 0");
    alone.Send("start flow_level");
    ASSERT_TRUE(alone.WaitScene("flow_level"));
    ASSERT_EQ(alone.Ask("wait ID chunk 0 2 0 30"), "ok") << alone.Output();
    const json world = alone.Dump("world");
    EXPECT_EQ(world["network"], false);
    EXPECT_EQ(world["SaveVoxelData"], true);
    ASSERT_EQ(alone.Ask("edit ID place 3 4 5 0 2 0 7"), "ok");
    // Read at once, with no Until: played alone, the edit needs no way through a host and back and
    // is in place when the answer comes.
    EXPECT_EQ(alone.Dump("chunk 0 2 0 3 4 5")["block"], 7);
    EXPECT_EQ(alone.Dump("state")["server"], false);
}


// The shared world's rules on a host and two clients that all came in
// through the game flow, one row each. Chunks are named from where the
// host last heard client a stand, so a body that settles elsewhere in the
// level moves the whole table with it.
class SharedWorldRules : public FlowPeersTest {
protected:
    void SetUp() override {
        FlowPeersTest::SetUp();
        // Started once the content is in place.
        hostPeer = std::make_unique<Peer>(Data("host"));
        aPeer = std::make_unique<Peer>(Data("a"));
        bPeer = std::make_unique<Peer>(Data("b"));
        host = hostPeer.get(), a = aPeer.get(), b = bPeer.get();
        port = HostIn(*host, true);
        ASSERT_GT(port, 0);
        for (Peer* p : {a, b}) {
            JoinAndHoldSpawnChunk(*p, port, p == a ? "Ann" : "Bob");
            ids.push_back(p->Dump("state")["PlayerID"]);
        }
        ASSERT_EQ(host->Ask("world ID set debuglog 1"), "ok");
        // Still: two reports a moment apart agree.
        json last;
        // Each round compares the host's report of client a with the one from the round before.
        // The first round cannot pass, since last is still null. Without this, a body still
        // falling would give chunk names that are soon wrong.
        ASSERT_TRUE(host->Until("world", [&](const json& w) {
            const bool same = w["positions"].contains(ids[0]) && last == w["positions"][ids[0]];
            last = w["positions"].contains(ids[0]) ? w["positions"][ids[0]] : json();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return same;
        }));
        at = {last[0].get<int>(), last[1].get<int>(), last[2].get<int>()};
    }
    // "X Y Z" of the chunk at this offset from client a's.
    std::string Chunk(int dx, int dy, int dz) const {
        // With client a at 0, 2, 0, the offset 1, 0, -2 gives "1 2 -2", ready to go into a
        // command.
        return std::to_string(at[0] + dx) + " " + std::to_string(at[1] + dy) + " " + std::to_string(at[2] + dz);
    }
    // The cell is the chunk's three numbers and then the block's three. The &= does not stop at
    // the first peer that fails, so each one gets its wait.
    bool AllSee(const std::string& cell, int block, bool withA = true) {
        bool all = true;
        for (Peer* p : {host, a, b})
            if (p != a || withA)
                all &= p->Until("chunk " + cell, [&](const json& c) { return c["block"] == block; }, 10);
        return all;
    }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) ++n;
        return n;
    }

    // These own the peers; the plain pointers are short names for them. Members go in reverse
    // order, so both clients are destroyed before the host.
    std::unique_ptr<Peer> hostPeer, aPeer, bPeer;
    Peer* host = nullptr;
    Peer* a = nullptr;
    Peer* b = nullptr;
    int port = 0;
    std::vector<std::string> ids;
    std::array<int, 3> at{};
};

// The rows share their peers and depend on their order: one takes a's character away for good, the
// next moves b to another chunk, and the last sends b back to the menu. A row that needs all three
// in play has to stand before those.
TEST_F(SharedWorldRules, Table) {
    const std::string far = Chunk(1, 0, -2);  // past the area's diamond, in its neighbour ring
    struct Row {
        const char* what;
        // Returns void because ASSERT needs that. A failed ASSERT leaves only this function, so
        // the loop at the end asks HasFatalFailure.
        std::function<void()> run;
    };
    const Row rows[] = {
        {"an edit goes through the host and comes back to every client, its sender too", [&] {
             ASSERT_EQ(a->Ask("wait ID chunk " + far + " 30"), "ok");
             ASSERT_EQ(b->Ask("wait ID chunk " + far + " 30"), "ok");
             ASSERT_EQ(a->Ask("edit ID place 3 4 5 " + far + " 13"), "ok");
             EXPECT_TRUE(AllSee(far + " 3 4 5", 13));
             // The 13 was seen by all before this, so the 0 below is a change and not what the
             // cell held at the start.
             ASSERT_EQ(a->Ask("edit ID destroy 3 4 5 " + far), "ok");
             EXPECT_TRUE(AllSee(far + " 3 4 5", 0));
         }},
        {"a call that names another player as its sender changes nothing", [&] {
             // A dropped call leaves nothing to wait for. The real edit goes out after the false
             // one, from the same client, so once it is seen the false one has had its turn.
             ASSERT_EQ(b->Ask("world ID spoof " + ids[0] + " 6 6 6 " + far + " 14"), "ok");
             ASSERT_EQ(b->Ask("edit ID place 7 7 7 " + far + " 13"), "ok");  // a real edit behind it, to wait for
             EXPECT_TRUE(AllSee(far + " 7 7 7", 13));
             for (Peer* p : {host, a, b}) EXPECT_NE(p->Dump("chunk " + far + " 6 6 6")["block"], 14);
         }},
        {"with tracking on the host forwards what the client can hold; off, everything", [&] {
             // Spawn distance 2, margin 1: R = max(ceil(2.6), 3) + 1 = 4.
             struct Case {
                 int dx, dy, dz;
                 bool tracking, forwarded;
             };
             // Each axis counts by itself against R: 4, 1, -4 is forwarded although its steps add
             // up to 9, while 5, 0, 0 is one too far. With tracking off even 40 chunks away makes
             // no difference.
             const Case cases[] = {{3, -3, 3, true, true}, {4, 1, -4, true, true}, {5, 0, 0, true, false},
                                   {0, 0, -5, true, false}, {5, 0, 0, false, true}, {40, 0, 40, false, true}};
             const std::string line = "KubrelServer: Sending voxel change to player " + ids[0];
             for (const Case& c : cases) {
                 SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy << "," << c.dz << " tracking " << c.tracking);
                 ASSERT_EQ(host->Ask(std::string("world ID set tracking ") + (c.tracking ? "1" : "0")), "ok");
                 const int sent = Count(host->Output(), line);
                 ASSERT_EQ(host->Ask("world ID distribute 1 1 1 " + Chunk(c.dx, c.dy, c.dz) + " 5"), "ok");
                 EXPECT_EQ(Count(host->Output(), line) - sent, c.forwarded ? 1 : 0);
             }
             ASSERT_EQ(host->Ask("world ID set tracking 1"), "ok");
         }},
        {"an all-air chunk comes as one run", [&] {
             ASSERT_EQ(a->Ask("wait ID chunk " + Chunk(0, 2, 0) + " 30"), "ok");
             // Two bytes of run length, low byte first, then two of block id: 00 10 is 0x1000 =
             // 4096 = 16 * 16 * 16 blocks, and 00 00 is air.
             EXPECT_EQ(a->Dump("chunk " + Chunk(0, 2, 0))["data"], "00100000");
         }},
        {"a data-only chunk on the host keeps its edit through a time-out", [&] {
             ASSERT_EQ(host->Ask("world ID set timeout 1"), "ok");
             ASSERT_EQ(host->Ask("world ID distribute 1 2 3 40 0 40 5"), "ok");
             EXPECT_EQ(host->Dump("chunk 40 0 40 1 2 3")["block"], 5);
             // The chunk has to be gone from memory first, or the 5 read below would prove nothing
             // about saving.
             EXPECT_TRUE(host->Until("chunk 40 0 40", [](const json& c) { return c["state"] == "missing"; }, 10));
             ASSERT_EQ(host->Ask("world ID load 40 0 40"), "ok");
             EXPECT_EQ(host->Dump("chunk 40 0 40 1 2 3")["block"], 5);
             // Saving off: an edited chunk is the only copy of its edit, so it stays.
             ASSERT_EQ(host->Ask("world ID set saving 0"), "ok");
             ASSERT_EQ(host->Ask("world ID distribute 1 2 3 -40 0 40 6"), "ok");
             // This fetched chunk is the clock: it is loaded after the edited one, so when it has
             // timed out, the edited one has outlived its time too.
             ASSERT_EQ(host->Ask("world ID load -41 0 40"), "ok");
             EXPECT_TRUE(host->Until("chunk -41 0 40", [](const json& c) { return c["state"] == "missing"; }, 10))
                 << "a fetched chunk still times out";
             EXPECT_EQ(host->Dump("chunk -40 0 40 1 2 3")["block"], 6);
             ASSERT_EQ(host->Ask("world ID set saving 1"), "ok");
             ASSERT_EQ(host->Ask("world ID set timeout 0"), "ok");
         }},
        {"autosave writes the world once its time has passed", [&] {
             const int saved = Count(host->Output(), "Kubrel: World saved successfully.");
             ASSERT_EQ(host->Ask("world ID set autosave 1"), "ok");
             // The world report is not used; Until only serves to look at the output again until a
             // further save line is there.
             EXPECT_TRUE(host->Until("world", [&](const json&) {
                 return Count(host->Output(), "Kubrel: World saved successfully.") > saved;
             }, 10));
         }},
        {"once the host has taken a player's character away, its edits count no more", [&] {
             // The call sent below carries a's true id, so only the missing character can be what
             // stops it.
             host->Send("kill " + ids[0]);
             ASSERT_TRUE(a->Until("state", [](const json& s) { return s["playing"] == false; }));
             // Its chunks went with its character; the call it can still send:
             ASSERT_EQ(a->Ask("world ID spoof " + ids[0] + " 8 8 8 " + far + " 13"), "ok");
             ASSERT_EQ(b->Ask("edit ID place 9 9 9 " + far + " 13"), "ok");
             EXPECT_TRUE(AllSee(far + " 9 9 9", 13, false));
             for (Peer* p : {host, b}) EXPECT_NE(p->Dump("chunk " + far + " 8 8 8")["block"], 13);
         }},
        {"at most two requests open at once, and every chunk still comes", [&] {
             ASSERT_EQ(b->Ask("world ID set requests 2"), "ok");
             // 88 is 5 * 16 + 8, the middle of the chunk five along x from a's; the plain 8 is the
             // middle of a's own chunk on the other axes.
             b->Send("move " + std::to_string(at[0] * 16 + 88) + " " + std::to_string(at[1] * 16 + 8) + " " +
                    std::to_string(at[2] * 16 + 8));
             int most = 0;
             for (int i = 0; i < 40; ++i) most = std::max(most, b->Dump("world")["open"].get<int>());
             EXPECT_LE(most, 2);
             EXPECT_EQ(b->Ask("wait ID chunk " + Chunk(5, 0, 0) + " 30"), "ok");
             EXPECT_TRUE(b->Until("world", [](const json& w) { return w["open"] == 0; }));
         }},
        {"broken chunk data from a rogue host sends the client back to the menu, saying which chunk", [&] {
             // A run of 4095 blocks of id 3: one short of the chunk.
             ASSERT_EQ(host->Ask("world ID rogue " + Chunk(5, 0, 0) + " ff0f0300"), "ok");
             EXPECT_TRUE(b->WaitScene("flow_menu")) << b->Output();
             const std::string named = Chunk(5, 0, 0);
             // The popup writes the chunk with commas, so "5 2 0" has to become "5,2,0".
             std::string index = named;
             std::replace(index.begin(), index.end(), ' ', ',');
             EXPECT_TRUE(b->Until("popup", [&](const json& p) {
                 return p == "The server sent broken data for chunk " + index + ".";
             })) << b->Dump("popup");
             EXPECT_EQ(a->Dump("state")["scene"], "flow_level") << "a client that does not hold it stays";
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.run();
        // Later rows build on what earlier ones leave, so a failed ASSERT ends the table; a failed
        // EXPECT lets it go on.
        if (HasFatalFailure()) break;
    }
    if (HasFailure()) std::fprintf(stderr, "---- host\n%s---- a\n%s---- b\n%s", host->Output().c_str(), a->Output().c_str(),
                                   b->Output().c_str());
}


}  // namespace
}  // namespace dravik::testing
