// Host and clients as real processes on 127.0.0.1: the master server, a
// host (a test peer, or dravik-server --level) and test-peer clients
// driven on stdin. Every server binds port 0 and the tests read the port
// each one printed.
#include "engine/core/time.h"
#include "tests/game/flow_content.h"
#include "tests/testing/process.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <thread>

namespace dravik::testing {
namespace {

using nlohmann::json;

constexpr double kSlow = 30;  // seconds for anything that waits on another process

// One test peer: commands in, "ID answer" lines out.
class Peer {
public:
    Peer(const std::string& data, std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {BuiltProgram("tests/game/flowpeer"), "--data", data};
        argv.insert(argv.end(), extra.begin(), extra.end());
        process = std::make_unique<Process>(argv, true);
    }
    bool Ready() { return process->WaitForLine("ready ", kSlow); }
    void Send(const std::string& line) { process->Write(line + "\n"); }
    // The answer to a command that prints "ID ...".
    std::string Ask(const std::string& command) {
        const std::string id = "q" + std::to_string(++asked);
        Send(Replace(command, "ID", id));
        const std::string tag = "\n" + id + " ";
        if (!process->WaitForLine(id + " ", kSlow)) return "";
        const std::string& out = process->Output();
        size_t at = out.find(tag);
        at = at == std::string::npos ? 0 : at + 1;
        const size_t end = out.find('\n', at);
        return out.substr(at + tag.size() - 1, end - at - tag.size() + 1);
    }
    json Dump(const std::string& what) { return json::parse(Ask("dump ID " + what), nullptr, false); }
    bool WaitScene(const std::string& scene) { return Ask("wait ID scene " + scene + " 30") == "ok"; }
    // Polls a dump until `ok` holds for it.
    bool Until(const std::string& what, const std::function<bool(const json&)>& ok, double seconds = kSlow) {
        const double end = Time::WallClock() + seconds;
        while (Time::WallClock() < end) {
            if (ok(Dump(what))) return true;
        }
        return false;
    }
    bool Saw(const std::string& text, double seconds = kSlow) { return process->WaitForLine(text, seconds); }
    const std::string& Output() const { return process->Output(); }
    Process& proc() { return *process; }

private:
    static std::string Replace(std::string s, const std::string& from, const std::string& to) {
        const size_t at = s.find(" " + from + " ") != std::string::npos ? s.find(" " + from + " ") + 1 : s.find(" " + from);
        if (at != std::string::npos) s.replace(at, from.size(), to);
        return s;
    }
    std::unique_ptr<Process> process;
    int asked = 0;
};

int PrintedPort(const std::string& output, const std::string& before) {
    const std::regex pattern(before + "[0-9.]+:([0-9]+)");
    std::smatch m;
    return std::regex_search(output, m, pattern) ? std::atoi(m[1].str().c_str()) : 0;
}

class FlowPeersTest : public ::testing::Test {
protected:
    void SetUp() override {
        content = MakeFlowContent(temp);
        ::setenv("DRAVIK_CONTENT", content.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("DRAVIK_CONTENT"); }

    std::string Data(const std::string& who) { return temp / who; }
    int StartMaster() {
        master = std::make_unique<Process>(std::vector<std::string>{BuiltProgram("apps/dravik-master/dravik-master"),
                                                                    "--port", "0", "--bind", "127.0.0.1"});
        if (!master->WaitForLine("listening on", kSlow)) return 0;
        return PrintedPort(master->Output(), "listening on ");
    }
    // A test-peer host in flow_level; its port.
    int HostIn(Peer& host, bool lanOnly) {
        EXPECT_TRUE(host.Ready());
        host.Send("set Port 0");
        host.Send(std::string("set LanOnly ") + (lanOnly ? "1" : "0"));
        host.Send("set UserName Host");
        host.Send("create flow_level 1");
        if (!host.Saw("server listening on")) return 0;
        host.Send("start flow_level");
        EXPECT_TRUE(host.WaitScene("flow_level"));
        return PrintedPort(host.Output(), "server listening on ");
    }
    void JoinByAddress(Peer& client, int port, const std::string& name) {
        ASSERT_TRUE(client.Ready());
        client.Send("set IPServer 127.0.0.1");
        client.Send("set Port " + std::to_string(port));
        client.Send("set UserName " + name);
        client.Send("start flow_level");
    }
    // A dedicated host of flow_level on a data folder; its port once it listens.
    static std::unique_ptr<Process> StartDedicated(const std::string& data, int& port) {
        auto server = std::make_unique<Process>(std::vector<std::string>{
            BuiltProgram("apps/dravik-server/dravik-server"), "--level", "flow_level", "--port", "0", "--bind", "127.0.0.1",
            "--name", "Box", "--data", data});
        port = server->WaitForLine("Server Load level", kSlow) ? PrintedPort(server->Output(), "\nlistening on ") : 0;
        return server;
    }

    // A client that joined and holds the chunk of the spawn areas, (0, 2, 0).
    void JoinAndHoldSpawnChunk(Peer& client, int port, const std::string& name) {
        JoinByAddress(client, port, name);
        ASSERT_TRUE(client.WaitScene("flow_level")) << client.Output();
        ASSERT_TRUE(client.Saw("your character has been spawn on a server side")) << client.Output();
        ASSERT_EQ(client.Ask("wait ID chunk 0 2 0 30"), "ok") << client.Output();
    }

    TempDir temp;
    std::string content;
    std::unique_ptr<Process> master;
};

bool HasEntry(const json& roster, const std::string& id, const std::string& name) {
    if (!roster.is_array()) return false;
    for (const auto& e : roster)
        if (e["ID"] == id && e["Name"] == name && e["GameKey"] == "first_build") return true;
    return false;
}

// The level is shared: the client joined in the menu, before the level's
// objects existed, yet it keeps no world of its own, its place and range
// reach the host, and its chunks come from the host.
void ExpectSharedWorld(Peer& host, Peer& client, const std::string& id) {
    EXPECT_TRUE(client.Until("world", [](const json& w) { return w["network"] == true; })) << client.Output();
    EXPECT_EQ(client.Dump("world")["SaveVoxelData"], false);
    EXPECT_TRUE(host.Until("world", [&](const json& w) {
        return w["positions"].contains(id) && w["ranges"].contains(id) && w["ranges"][id] == 2;
    })) << host.Dump("world").dump();
    EXPECT_EQ(host.Dump("world")["SaveVoxelData"], true);
    // The spawn areas stand in chunk (0, 2, 0).
    EXPECT_EQ(client.Ask("wait ID chunk 0 2 0 30"), "ok") << client.Output();
    EXPECT_EQ(client.Dump("chunk 0 2 0")["data"], host.Dump("chunk 0 2 0")["data"]);
}

// The client's view of the game once it joined: the host's character made
// before it came, its own made by the host, both rosters complete.
void ExpectJoined(Peer& host, Peer& client, const std::string& hostName) {
    ASSERT_TRUE(client.WaitScene("flow_level")) << client.Output();
    ASSERT_TRUE(client.Saw("your character has been spawn on a server side")) << client.Output();
    EXPECT_EQ(client.Output().find("Instantiate character"), std::string::npos) << "the client creates nothing itself";
    const json state = client.Dump("state");
    const std::string id = state["PlayerID"];
    EXPECT_NE(id, "0");
    EXPECT_TRUE(client.Until("characters", [&](const json& c) {
        int mine = 0;
        for (const auto& ch : c) mine += ch["IsMine"] == true && ch["ID"] == id;
        return c.size() == (hostName.empty() ? 1u : 2u) && mine == 1;
    })) << client.Dump("characters").dump();
    EXPECT_TRUE(client.Until("roster", [&](const json& r) { return HasEntry(r, "0", hostName) && HasEntry(r, id, "Ann"); }))
        << client.Dump("roster").dump();
    if (!host.Output().empty() || true) {
        EXPECT_TRUE(host.Until("roster", [&](const json& r) { return HasEntry(r, id, "Ann"); })) << host.Dump("roster").dump();
    }
    ExpectSharedWorld(host, client, id);
}

// Lines a player's hands would give, one frame or more apart, so each
// click finds the page the one before it opened.
void Walk(Peer& peer, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        peer.Send(line);
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
}

// Makes a farmer named `name` in the canvas menu's character page and enters the world.
void CreateAndEnter(Peer& peer, const std::string& name) {
    Walk(peer, {"click Farmer", "set NameField " + name, "click Create", "click Play", "click Enter world"});
}

TEST_F(FlowPeersTest, AClientFindsTheHostOnTheMasterJoinsAndIsSpawnedByTheHost) {
    const int masterPort = StartMaster();
    ASSERT_GT(masterPort, 0);
    const std::string masterArg = "127.0.0.1:" + std::to_string(masterPort);
    // The host walks the canvas menu; its "Sandbox" plays the small level.
    Peer host(Data("host"), {"--scene", "mainmenu", "--master", masterArg});
    ASSERT_TRUE(host.Ready());
    Walk(host, {"set Port 0", "set LanOnly 0", "set LevelScene Sandbox flow_level", "click Choose Level", "click Sandbox",
                "click Host Game"});
    CreateAndEnter(host, "Hal");
    ASSERT_TRUE(host.WaitScene("flow_level")) << host.Output();
    ASSERT_TRUE(host.Saw("Server registered")) << host.Output();
    // One object made before anyone joins, one while the client is still loading.
    host.Send("spawn flow_probe_before");
    host.Send("onjoin flow_probe_during");

    // The client finds it in the lobby: its row names the game (the host
    // is named for its machine) and its addresses.
    Peer client(Data("client"), {"--scene", "mainmenu", "--master", masterArg});
    ASSERT_TRUE(client.Ready());
    Walk(client, {"click Join Game"});
    std::string row;
    ASSERT_TRUE(client.Until("texts", [&](const json& texts) {
        for (const auto& t : texts)
            if (t.get<std::string>().rfind("World ", 0) == 0 && t.get<std::string>().find("  Desktop ") != std::string::npos)
                row = t;
        return !row.empty();
    })) << client.Dump("texts").dump();
    EXPECT_NE(row.find("127.0.0.1"), std::string::npos) << row;
    Walk(client, {"click " + row});
    CreateAndEnter(client, "Ann");
    EXPECT_EQ(host.Output().find("error "), std::string::npos) << host.Output();
    EXPECT_EQ(client.Output().find("error "), std::string::npos) << client.Output();
    ExpectJoined(host, client, "Hal");
    const json names = client.Dump("state")["names"];
    for (const char* probe : {"flow_probe_before", "flow_probe_during"})
        EXPECT_NE(std::find(names.begin(), names.end(), probe), names.end()) << probe << " " << names.dump();

    // Ping through the manager's own view.
    client.Send("ping");
    ASSERT_TRUE(client.Saw("Ping "));
    EXPECT_GE(client.Dump("state")["Delay"].get<double>(), 0.0);
}

TEST_F(FlowPeersTest, TheDedicatedHostServesTheSameJoin) {
    const int masterPort = StartMaster();
    ASSERT_GT(masterPort, 0);
    Process server({BuiltProgram("apps/dravik-server/dravik-server"), "--level", "flow_level", "--port", "0", "--bind",
                    "127.0.0.1", "--master", "127.0.0.1:" + std::to_string(masterPort), "--name", "Box",
                    "--data", Data("server")});
    // The program's own line comes before it starts loading the level.
    ASSERT_TRUE(server.WaitForLine("Server Load level", kSlow)) << server.Output();
    const int port = PrintedPort(server.Output(), "\nlistening on ");
    ASSERT_GT(port, 0) << server.Output();
    ASSERT_TRUE(server.WaitForLine("Server registered", kSlow)) << server.Output();

    Peer client(Data("client"), {"--master", "127.0.0.1:" + std::to_string(masterPort)});
    ASSERT_TRUE(client.Ready());
    client.Send("refresh");
    ASSERT_TRUE(client.Until("hosts", [](const json& h) { return h.is_array() && !h.empty(); }));
    EXPECT_EQ(client.Dump("hosts")[0]["gameName"], "World Box  Dedicated");
    ASSERT_EQ(client.Ask("join ID 0"), "ok");
    client.Send("set UserName Ann");
    client.Send("start flow_level");
    ASSERT_TRUE(client.WaitScene("flow_level")) << client.Output();
    ASSERT_TRUE(client.Saw("your character has been spawn on a server side")) << client.Output() << server.Output();
    EXPECT_TRUE(client.Until("roster", [](const json& r) { return HasEntry(r, "0", "Box") && HasEntry(r, "1", "Ann"); }))
        << client.Dump("roster").dump();

    // SIGTERM quits as the game quits: the listing goes, the exit is clean.
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(kSlow), 0) << server.Output();
    EXPECT_NE(server.Output().find("Kill Server"), std::string::npos);
    EXPECT_TRUE(client.Saw("Disconnected from server!"));
    EXPECT_TRUE(client.WaitScene("flow_menu"));
    EXPECT_EQ(client.Dump("popup"), "Disconnected from server!");
}

TEST_F(FlowPeersTest, DedicatedHostArguments) {
    struct Case { std::vector<std::string> args; int code; };
    const Case cases[] = {
        {{"--level", "nowhere"}, 2},
        {{"--level", "flow_level", "--port", "70000"}, 2},
        {{"--level", "flow_level", "--name", "a^b"}, 2},
        {{"--level", "flow_level", "--scene", "flow_menu"}, 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {BuiltProgram("apps/dravik-server/dravik-server"), "--data", Data("args")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args[1]);
        EXPECT_EQ(RunProgram(argv).code, c.code);
    }
    // An address this machine does not have: the socket cannot be opened.
    const auto unbound = RunProgram({BuiltProgram("apps/dravik-server/dravik-server"), "--level", "flow_level", "--port",
                                     "0", "--bind", "192.0.2.1", "--data", Data("unbound")});
    EXPECT_EQ(unbound.code, 1) << unbound.output;
    // A port another host holds.
    int port = 0;
    auto first = StartDedicated(Data("first"), port);
    ASSERT_GT(port, 0) << first->Output();
    const auto second = RunProgram({BuiltProgram("apps/dravik-server/dravik-server"), "--level", "flow_level", "--port",
                                    std::to_string(port), "--bind", "127.0.0.1", "--data", Data("second")});
    EXPECT_EQ(second.code, 1) << second.output;
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(kSlow), 0);
}

TEST_F(FlowPeersTest, RefusedJoins) {
    // Nothing listening.
    Peer lone(Data("lone"));
    ASSERT_TRUE(lone.Ready());
    lone.Send("set Port 9");
    lone.Send("start flow_level");
    ASSERT_TRUE(lone.Saw("Could not connect to server: ConnectionFailed")) << lone.Output();
    EXPECT_EQ(lone.Dump("popup"), "Could not connect to server: ConnectionFailed");

    // A host that has not entered its level yet.
    Peer host(Data("host"));
    ASSERT_TRUE(host.Ready());
    host.Send("set Port 0");
    host.Send("set LanOnly 1");
    host.Send("create flow_level 1");
    ASSERT_TRUE(host.Saw("server listening on"));
    const int port = PrintedPort(host.Output(), "server listening on ");
    Peer early(Data("early"));
    JoinByAddress(early, port, "Ann");
    ASSERT_TRUE(early.Saw("Server is not ready!")) << early.Output();
    EXPECT_EQ(early.Dump("popup"), "Host is not ready!");
    EXPECT_EQ(early.Dump("state")["scene"], "flow_menu");

    // Another build: refused even though the host is ready.
    host.Send("start flow_level");
    ASSERT_TRUE(host.WaitScene("flow_level"));
    Peer other(Data("other"));
    ASSERT_TRUE(other.Ready());
    other.Send("set GameKeyVersion second_build");
    JoinByAddress(other, port, "Bob");
    ASSERT_TRUE(other.Saw("Callback from server !!"));
    EXPECT_TRUE(other.Until("popup", [](const json& p) { return p == "Your client is wrong version"; }));
    EXPECT_EQ(other.Dump("state")["scene"], "flow_menu");
    EXPECT_FALSE(other.Dump("state")["client"].get<bool>());
}

TEST_F(FlowPeersTest, APeerThatChangesItsKeyIsDroppedAndADeadCharacterRespawns) {
    Peer host(Data("host"));
    const int port = HostIn(host, true);
    ASSERT_GT(port, 0);
    Peer client(Data("client"));
    JoinByAddress(client, port, "Ann");
    ExpectJoined(host, client, "Host");
    EXPECT_EQ(host.Dump("state")["status"].get<std::string>().find("True - Local game"), 0u);

    // The host takes the character away: "Re Spawn" and the spectator.
    host.Send("kill 1");
    ASSERT_TRUE(client.Until("state", [](const json& s) { return s["playing"] == false && s["spectator"] == true; }))
        << client.Dump("state").dump();
    client.Send("click Re Spawn");
    ASSERT_TRUE(client.Until("characters", [](const json& c) {
        for (const auto& ch : c)
            if (ch["IsMine"] == true) return true;
        return false;
    })) << client.Output();
    EXPECT_TRUE(client.Until("state", [](const json& s) { return s["playing"] == true && s["spectator"] == false; }));

    // Claiming another key later: the host's roster check closes it at once.
    client.Send("rpc UpdatePlayerInfo s:1 i:0 i:0 s:- s:- s:forged b:1");
    ASSERT_TRUE(host.Saw("plays game key 'forged'; closing its connection")) << host.Output();
    EXPECT_TRUE(client.Saw("Disconnected from server!"));
}

std::string UserIdIn(const std::string& output) {
    std::smatch m;
    static const std::regex pattern("UID is ([0-9A-F]+-[0-9A-F]+-[0-9A-F]+)");
    return std::regex_search(output, m, pattern) ? m[1].str() : "";
}

// The body falls and slides in this level without ground, so a place is
// "there" within two metres across, whatever its height.
bool Near(float x, float z) { return std::abs(x - 100.f) < 2.f && std::abs(z - 100.f) < 2.f; }

bool NearTheSavedPlace(const json& characters, const std::string& id) {
    for (const auto& c : characters)
        if (c["ID"] == id) return Near(c["position"][0].get<float>(), c["position"][2].get<float>());
    return false;
}

TEST_F(FlowPeersTest, AClientsRecordIsKeptByTheHostAndBringsItBack) {
    Peer host(Data("host"));
    const int port = HostIn(host, true);
    ASSERT_GT(port, 0);
    {
        Peer client(Data("client"));
        client.Send("set CharacterKey 1A-2B-3C");
        client.Send("set SaveInterval 0.2");
        JoinByAddress(client, port, "Ann");
        ASSERT_TRUE(client.Saw("your character has been spawn on a server side")) << client.Output();
        ASSERT_TRUE(client.Until("state", [](const json& s) { return s["playing"] == true; }));
        client.Send("move 100 41 100");
        const std::string uid = UserIdIn(client.Output());
        ASSERT_FALSE(uid.empty()) << client.Output();
        const std::string key = "POS" + uid + "_flow_level_1A-2B-3C_Ann";
        EXPECT_TRUE(host.Until("pref " + key, [](const json& p) {
            float x = 0, y = 0, z = 0;
            return p.is_string() && std::sscanf(p.get<std::string>().c_str(), "%f,%f,%f", &x, &y, &z) == 3 && Near(x, z);
        })) << host.Dump("pref " + key);
        client.Send("exit");
        client.proc().Wait(kSlow);
    }
    // The same device comes back: the host places it where it left.
    Peer again(Data("client"));
    again.Send("set CharacterKey 1A-2B-3C");
    JoinByAddress(again, port, "Ann");
    ASSERT_TRUE(again.Saw("your character has been spawn on a server side")) << again.Output();
    const std::string id = again.Dump("state")["PlayerID"];
    EXPECT_TRUE(host.Until("characters", [&](const json& c) { return NearTheSavedPlace(c, id); }))
        << host.Dump("characters").dump();
    EXPECT_TRUE(again.Until("characters", [&](const json& c) { return NearTheSavedPlace(c, id); }))
        << again.Dump("characters").dump();
}

TEST_F(FlowPeersTest, APeerThatNeverShowsAGameKeyIsDropped) {
    Peer host(Data("host"));
    ASSERT_TRUE(host.Ready());
    host.Send("set ConnectionTimeOut 1");
    const int port = HostIn(host, true);
    ASSERT_GT(port, 0);
    // A bare network peer: it connects and never says hello.
    Process bare({BuiltProgram("tests/net/netpeer"), "--client", std::to_string(port), "--seconds", "20"});
    ASSERT_TRUE(host.Saw("sent no matching game key in 1 s; closing its connection")) << host.Output();
}

TEST_F(FlowPeersTest, AHostThatLeavesRightAfterAnEditKeepsItForTheNextHost) {
    int port = 0;
    auto server = StartDedicated(Data("server"), port);
    ASSERT_GT(port, 0) << server->Output();
    Peer client(Data("client"));
    JoinAndHoldSpawnChunk(client, port, "Ann");
    const std::string before = client.Dump("chunk 0 2 0 3 4 5")["block"].dump();
    const int block = before == "7" ? 8 : 7;
    ASSERT_EQ(client.Ask("edit ID place 3 4 5 0 2 0 " + std::to_string(block)), "ok");
    // Applied on the host: the edit came back to its sender.
    ASSERT_TRUE(client.Until("chunk 0 2 0 3 4 5", [&](const json& c) { return c["block"] == block; }))
        << client.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server->Signal(SIGTERM);
    EXPECT_EQ(server->Wait(kSlow), 0) << server->Output();
    EXPECT_TRUE(client.WaitScene("flow_menu")) << client.Output();
    EXPECT_TRUE(client.Until("popup", [](const json& p) { return p == "Disconnected from server!"; }))
        << client.Dump("popup");

    // The same folder hosts again, and a newcomer is served the edit.
    auto again = StartDedicated(Data("server"), port);
    ASSERT_GT(port, 0) << again->Output();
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
        return std::to_string(at[0] + dx) + " " + std::to_string(at[1] + dy) + " " + std::to_string(at[2] + dz);
    }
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

    std::unique_ptr<Peer> hostPeer, aPeer, bPeer;
    Peer* host = nullptr;
    Peer* a = nullptr;
    Peer* b = nullptr;
    int port = 0;
    std::vector<std::string> ids;
    std::array<int, 3> at{};
};

TEST_F(SharedWorldRules, Table) {
    const std::string far = Chunk(1, 0, -2);  // past the area's diamond, in its neighbour ring
    struct Row {
        const char* what;
        std::function<void()> run;
    };
    const Row rows[] = {
        {"an edit goes through the host and comes back to every client, its sender too", [&] {
             ASSERT_EQ(a->Ask("wait ID chunk " + far + " 30"), "ok");
             ASSERT_EQ(b->Ask("wait ID chunk " + far + " 30"), "ok");
             ASSERT_EQ(a->Ask("edit ID place 3 4 5 " + far + " 13"), "ok");
             EXPECT_TRUE(AllSee(far + " 3 4 5", 13));
             ASSERT_EQ(a->Ask("edit ID destroy 3 4 5 " + far), "ok");
             EXPECT_TRUE(AllSee(far + " 3 4 5", 0));
         }},
        {"a call that names another player as its sender changes nothing", [&] {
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
             EXPECT_EQ(a->Dump("chunk " + Chunk(0, 2, 0))["data"], "00100000");
         }},
        {"a data-only chunk on the host keeps its edit through a time-out", [&] {
             ASSERT_EQ(host->Ask("world ID set timeout 1"), "ok");
             ASSERT_EQ(host->Ask("world ID distribute 1 2 3 40 0 40 5"), "ok");
             EXPECT_EQ(host->Dump("chunk 40 0 40 1 2 3")["block"], 5);
             EXPECT_TRUE(host->Until("chunk 40 0 40", [](const json& c) { return c["state"] == "missing"; }, 10));
             ASSERT_EQ(host->Ask("world ID load 40 0 40"), "ok");
             EXPECT_EQ(host->Dump("chunk 40 0 40 1 2 3")["block"], 5);
             // Saving off: an edited chunk is the only copy of its edit, so it stays.
             ASSERT_EQ(host->Ask("world ID set saving 0"), "ok");
             ASSERT_EQ(host->Ask("world ID distribute 1 2 3 -40 0 40 6"), "ok");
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
             EXPECT_TRUE(host->Until("world", [&](const json&) {
                 return Count(host->Output(), "Kubrel: World saved successfully.") > saved;
             }, 10));
         }},
        {"once the host has taken a player's character away, its edits count no more", [&] {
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
        if (HasFatalFailure()) break;
    }
    if (HasFailure()) std::fprintf(stderr, "---- host\n%s---- a\n%s---- b\n%s", host->Output().c_str(), a->Output().c_str(),
                                   b->Output().c_str());
}

}  // namespace
}  // namespace dravik::testing
