// The shared world as real peers on 127.0.0.1: kubrel_peer plays the host
// and the clients of the shared_world_test scene, each in its own process
// and data folder, and answers the commands this test appends to its file.
// Every child stops by itself and is ended by its pid if it does not. Here:
// what a modified client or host sends. The rules of the shared world as the
// game plays it run through the game's own peer (tests/game).
#include "engine/core/file.h"
#include "world/region_file.h"
#include "tests/testing/process.h"
#include "tests/testing/testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace dravik::testing {
namespace {

constexpr double kDeadline = 15;  // seconds for any one answer

struct Peer {
    std::string name;
    std::string commands;
    std::unique_ptr<Process> process;
    int asked = 0;
};

class SyncPeers : public ::testing::Test {
protected:
    // The host of a data folder; returns it once its server listens.
    Peer& StartHost(const std::string& data, std::vector<std::string> extra = {}) {
        Peer& host = Start("host", data, extra);
        const std::string line = "Net: server listening on 127.0.0.1:";
        if (!host.process->WaitForLine(line, kDeadline)) {
            ADD_FAILURE() << "the host did not listen\n" << Transcripts();
            return host;
        }
        const std::string& out = host.process->Output();
        port = std::atoi(out.c_str() + out.find(line) + line.size());
        return host;
    }
    Peer& StartClient(const std::string& name, std::vector<std::string> extra = {}) {
        extra.insert(extra.end(), {"--connect", std::to_string(port)});
        Peer& p = Start(name, temp / ("data-" + name), extra);
        Sees(p, "KubrelClient: Connected to server.");
        return p;
    }
    Peer& Start(const std::string& name, const std::string& data, const std::vector<std::string>& extra) {
        auto peer = std::make_unique<Peer>();
        peer->name = name;
        peer->commands = temp / ("commands-" + name + "-" + std::to_string(peers.size()));
        std::ofstream(peer->commands).flush();
        std::vector<std::string> argv = {KUBREL_PEER, "--scene", "shared_world_test", "--data", data,
                                         "--commands", peer->commands, "--seconds", "90"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        peer->process = std::make_unique<Process>(argv);
        peers.push_back(std::move(peer));
        return *peers.back();
    }

    // One command, its answer.
    std::string Ask(Peer& p, const std::string& command) {
        const std::string tag = "q" + std::to_string(++p.asked);
        std::ofstream(p.commands, std::ios::app) << tag << " " << command << "\n";
        const std::string want = "\n" + tag + ": ";
        if (!p.process->WaitForLine(tag + ": ", kDeadline)) {
            ADD_FAILURE() << p.name << " did not answer '" << command << "'\n" << Transcripts();
            return "(no answer)";
        }
        const std::string& out = p.process->Output();
        const size_t at = out.find(want) + want.size();
        return out.substr(at, out.find('\n', at) - at);
    }
    // Asks until the answer is `want` or the deadline passes.
    bool Until(Peer& p, const std::string& command, const std::string& want, double seconds = kDeadline) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::string got;
        while (std::chrono::steady_clock::now() < end) {
            if ((got = Ask(p, command)) == want) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << p.name << ": '" << command << "' answered '" << got << "', not '" << want << "'\n" << Transcripts();
        return false;
    }
    bool Sees(Peer& p, const std::string& text, double seconds = kDeadline) {
        if (p.process->WaitForLine(text, seconds)) return true;
        ADD_FAILURE() << p.name << ": no line '" << text << "'\n" << Transcripts();
        return false;
    }
    static int Count(const Peer& p, const std::string& text) {
        int n = 0;
        for (size_t at = p.process->Output().find(text); at != std::string::npos; at = p.process->Output().find(text, at + 1)) ++n;
        return n;
    }
    // Lets the peers' queued traffic settle: a round trip through each.
    void Settle(std::initializer_list<Peer*> list) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (Peer* p : list) Ask(*p, "echo");
    }
    std::string Transcripts() const {
        std::string all;
        for (const auto& p : peers) all += "---- " + p->name + "\n" + p->process->Output();
        return all;
    }
    void TearDown() override {
        for (auto& p : peers) {
            std::ofstream(p->commands, std::ios::app) << "end quit\n";
            if (p->process->Wait(10) < 0) ADD_FAILURE() << p->name << " had to be killed";
        }
        if (HasFailure()) std::fprintf(stderr, "%s", Transcripts().c_str());
    }

    TempDir temp;
    std::vector<std::unique_ptr<Peer>> peers;
    int port = 0;
};

TEST_F(SyncPeers, AClientThatWalksOnIsServedItsNewArea) {
    // The new position reaches the host before the requests for the new
    // area; the other way round the host would refuse them as out of range.
    Peer& host = StartHost(temp / "host");
    Peer& a = StartClient("a");
    ASSERT_TRUE(Until(a, "chunk 0 0 0", "done"));
    for (int step = 1; step <= 3; ++step) {
        ASSERT_EQ(Ask(a, "move " + std::to_string(8 + 64 * step) + " 8 8"), "ok");
        EXPECT_TRUE(Until(a, "chunk " + std::to_string(4 * step + 2) + " 0 0", "done"));
    }
    EXPECT_TRUE(Until(a, "requests", "open 0"));
    EXPECT_EQ(Count(host, "KubrelServer: Refused"), 0) << host.process->Output();
}

TEST_F(SyncPeers, TheHostRefusesBadRequestsAndEditsAndStaysWhole) {
    Peer& host = StartHost(temp / "host");
    Peer& a = StartClient("a");
    Peer& untracked = StartClient("u", {"--untracked", "1"});
    ASSERT_TRUE(Until(a, "chunk 0 0 0", "done"));
    ASSERT_TRUE(Until(untracked, "chunk 0 0 0", "done"));
    const std::string cell = Ask(host, "get 2 2 2 0 0 0");
    struct Case {
        const char* call;
        const char* line;
    };
    const Case edits[] = {
        {"raw ServerPlaceBlock 1 2 2 2 0 0 0 65535", "KubrelServer: Refused an edit from player 1: unknown block id"},
        {"raw ServerPlaceBlock 1 2 2 2 0 0 0 101", "KubrelServer: Refused an edit from player 1: unknown block id"},
        {"raw ServerChangeBlock 1 2 2 2 0 0 0 -1", "KubrelServer: Refused an edit from player 1: unknown block id"},
        {"raw ServerPlaceBlock 1 16 2 2 0 0 0 5", "KubrelServer: Refused an edit from player 1: voxel index outside"},
        {"raw ServerPlaceBlock 1 2 -1 2 0 0 0 5", "KubrelServer: Refused an edit from player 1: voxel index outside"},
        {"raw ServerPlaceBlock 1 2 2 2 9 0 0 5", "KubrelServer: Refused an edit from player 1: chunk out of range"},
        {"raw ServerPlaceBlock 1 2 2 2 0 3 0 5", "KubrelServer: Refused an edit from player 1: chunk out of range"},
    };
    for (const Case& c : edits) {
        SCOPED_TRACE(c.call);
        const int before = Count(host, c.line);
        ASSERT_EQ(Ask(a, c.call), "ok");
        Settle({&host});
        EXPECT_EQ(Count(host, c.line), before + 1);
    }
    // A request out of range, or too high, creates nothing on the host.
    ASSERT_EQ(Ask(a, "raw SendVoxelData 1 9 0 0"), "ok");
    ASSERT_EQ(Ask(a, "raw SendVoxelData 1 0 3 0"), "ok");
    EXPECT_TRUE(Sees(host, "KubrelServer: Refused 1 chunk request(s) from player 1; the last for chunk 9,0,0"));
    Settle({&host});
    EXPECT_EQ(Ask(host, "chunk 9 0 0"), "missing");
    EXPECT_EQ(Ask(host, "chunk 0 3 0"), "missing");
    // A client with no position may ask anywhere within the height, up to its queue's cap:
    // (2R + 1)^2 (2 h + 3) = 81 x 5 = 405 waiting at once.
    std::string burst;
    for (int i = 0; i < 600; ++i) burst += "b" + std::to_string(i) + " raw SendVoxelData 2 " + std::to_string(100 + i) + " 0 7\n";
    std::ofstream(untracked.commands, std::ios::app) << burst;
    EXPECT_TRUE(Sees(host, "too many requests waiting"));
    EXPECT_TRUE(Sees(host, "KubrelServer: Refused", 3));
    // The world and the other client are untouched.
    EXPECT_EQ(Ask(host, "get 2 2 2 0 0 0"), cell);
    EXPECT_EQ(Ask(a, "get 2 2 2 0 0 0"), cell);
    ASSERT_EQ(Ask(a, "place 2 2 2 0 0 0 14"), "ok");
    EXPECT_TRUE(Until(a, "get 2 2 2 0 0 0", "14")) << "the host still serves its clients";
    EXPECT_EQ(Count(host, "KubrelServer: Refused an edit from player 2"), 0);

    // Once the game flow says player 1 has no live character, its edits are ignored.
    ASSERT_EQ(Ask(host, "set dead 1"), "ok");
    ASSERT_EQ(Ask(a, "place 2 2 2 0 0 0 13"), "ok");
    ASSERT_EQ(Ask(untracked, "place 3 3 3 0 0 0 13"), "ok");
    EXPECT_TRUE(Until(untracked, "get 3 3 3 0 0 0", "13"));
    EXPECT_EQ(Ask(host, "get 2 2 2 0 0 0"), "14");
    EXPECT_EQ(Ask(a, "get 2 2 2 0 0 0"), "14");
}

// A client keeps no world: its edits and its saves never tell it to turn
// saving on; it says once that the host saves. The host saves as asked.
TEST_F(SyncPeers, AClientsEditsAndSavesLeaveTheSavingToTheHost) {
    Peer& host = StartHost(temp / "host");
    Peer& a = StartClient("a");
    ASSERT_TRUE(Until(a, "chunk 0 0 0", "done"));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Ask(a, "place " + std::to_string(2 + i) + " 9 2 0 0 0 14"), "ok");
        EXPECT_EQ(Ask(a, "save"), "not saved");
    }
    EXPECT_TRUE(Until(a, "get 4 9 2 0 0 0", "14"));
    Settle({&a});
    EXPECT_EQ(Count(a, "Saving is disabled"), 0) << a.process->Output();
    EXPECT_EQ(Count(a, "Kubrel: This world is the host's; the host saves it, not this client."), 1);
    EXPECT_EQ(Ask(host, "save"), "saved");
    EXPECT_EQ(Count(host, "Saving is disabled"), 0);
}

TEST_F(SyncPeers, AHostWithAPasswordRefusesAWrongOne) {
    StartHost(temp / "host", {"--password", "plank"});
    Peer& wrong = Start("wrong", temp / "data-wrong", {"--connect", std::to_string(port), "--password", "brick"});
    EXPECT_TRUE(Sees(wrong, "peer: failed to connect: InvalidPassword"));
    Peer& right = StartClient("right", {"--password", "plank"});
    EXPECT_TRUE(Until(right, "chunk 0 0 0", "done"));
}

// The units of chunk data strings as a region file holds them.
std::string Utf8(const std::u16string& units) { return EncodeRegion({units}); }

TEST_F(SyncPeers, ADamagedRegionFileIsRepairedOnceAndServedWhole) {
    // Chunk 0,0,0 in slot 0: block 1 up to z 8, then what the damage leaves.
    // Its neighbour 1,0,0 (slot 1) is sound.
    std::vector<std::u16string> rest(kRegionSlots - 1);
    rest[0] = {4096, 5};
    const std::string tail = "\xEF\xBF\xBF" + EncodeRegion(rest);
    std::string garbage(20000, '\0');
    std::mt19937 random(5);
    for (char& b : garbage) b = static_cast<char>(random());
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int> cells;  // blocks at z 0, 9 and 13 of the chunk; empty: whatever the host holds
    };
    const Case cases[] = {
        {"unknown id", Utf8({2048, 1, 1024, 500, 1024, 2}) + tail, {1, 0, 2}},
        {"cut record", Utf8({2048, 1, 1024}) + tail, {1, 0, 0}},
        {"NUL bytes inside", Utf8({2048, 1}) + std::string(3, '\0') + Utf8({2048, 2}) + tail, {1, 0, 0}},
        {"byte-order mark", "\xEF\xBB\xBF" + Utf8({2048, 1, 2048, 2}) + tail, {1, 2, 2}},
        {"surrogate", Utf8({2048, 1}) + "\xED\xA0\x80" + Utf8({2048, 2}) + tail, {1, 0, 0}},
        {"whole garbage file", garbage, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = temp / c.name, world = temp / "Worlds/0/";
        const std::string region = world + "0,0,0,.region";
        ASSERT_TRUE(File::CreateDirectories(world));
        ASSERT_TRUE(File::WriteAtomic(world + "seed", "5"));
        ASSERT_TRUE(File::WriteAtomic(region, c.bytes));
        File::Remove(region + ".damaged-1");

        Peer& host = StartHost(data);
        Peer& client = StartClient(std::string("client-") + c.name);
        ASSERT_TRUE(Until(client, "chunk 0 0 0", "done"));
        EXPECT_TRUE(File::ReadAll(region + ".damaged-1") == c.bytes) << "copied aside before any save";
        const std::vector<std::string> at = {"get 0 0 0 0 0 0", "get 0 0 9 0 0 0", "get 0 0 13 0 0 0"};
        std::vector<std::string> cells;
        for (const std::string& get : at) cells.push_back(Ask(host, get));
        for (size_t i = 0; i < c.cells.size(); ++i) EXPECT_EQ(cells[i], std::to_string(c.cells[i])) << at[i];
        for (size_t i = 0; i < at.size(); ++i) EXPECT_EQ(Ask(client, at[i]), cells[i]) << at[i];
        if (!c.cells.empty()) {
            ASSERT_TRUE(Until(client, "chunk 1 0 0", "done"));
            EXPECT_EQ(Ask(client, "get 3 3 3 1 0 0"), "5") << "the neighbour is kept";
        }
        EXPECT_EQ(Ask(client, "network"), "yes") << "the client stays";
        EXPECT_EQ(Count(client, "Refused the data"), 0);
        EXPECT_EQ(Count(host, "Kubrel: Region file"), 1) << host.process->Output();

        // Saved, the file is sound and holds what the client was served; a restart reads it in silence.
        ASSERT_EQ(Ask(host, "save"), "saved");
        EXPECT_FALSE(DecodeRegion(File::ReadAll(region).value_or("")).Damaged());
        EXPECT_FALSE(File::Exists(region + ".damaged-2"));
        Ask(host, "quit");
        host.process->Wait(10);
        Peer& again = StartHost(data);
        for (size_t i = 0; i < at.size(); ++i) EXPECT_TRUE(Until(again, at[i], cells[i]));
        EXPECT_EQ(Count(again, "Kubrel: Region file"), 0) << again.process->Output();
        EXPECT_EQ(Count(again, "Corrupt chunk data"), 0);
        for (Peer* p : {&client, &again}) {
            Ask(*p, "quit");
            p->process->Wait(10);  // a host saves as it goes: before the next case's file
        }
    }
}

TEST_F(SyncPeers, ARogueHostsBrokenChunkDataIsRefusedWhole) {
    Peer& host = StartHost(temp / "host");
    Peer& a = StartClient("a");
    ASSERT_TRUE(Until(a, "chunk 0 0 0", "done"));
    const std::string cell = Ask(a, "get 0 0 0 0 0 0");
    // A run of 4095 blocks of id 3: one short of the chunk.
    ASSERT_EQ(Ask(host, "rogue 0 0 0 ff0f0300"), "ok");
    EXPECT_TRUE(Sees(a, "KubrelClient: Refused the data of chunk 0,0,0 (4 bytes): runs short of the chunk."));
    EXPECT_TRUE(Sees(a, "popup: The server sent broken data for chunk 0,0,0."));
    EXPECT_EQ(Ask(a, "get 0 0 0 0 0 0"), cell) << "the chunk is as it was";
    EXPECT_EQ(Ask(a, "network"), "no") << "the client left";
}

}  // namespace
}  // namespace dravik::testing
