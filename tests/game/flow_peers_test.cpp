// Host and clients as real processes on 127.0.0.1: the master server, a
// host (a test peer, or dravik-server --level) and test-peer clients
// driven on stdin.
#include "tests/game/flow_peers.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>

namespace dravik::testing {
namespace {

using nlohmann::json;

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
    client.Send("rpc forged UpdatePlayerInfo s:1 i:0 i:0 s:- s:- s:forged b:1");
    ASSERT_TRUE(host.Saw("plays game key 'forged'; closing its connection")) << host.Output();
    EXPECT_TRUE(client.Saw("Disconnected from server!"));
}

// The body may fall and slide where it is put, so a place is "there"
// within two metres across, whatever its height.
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


}  // namespace
}  // namespace dravik::testing
