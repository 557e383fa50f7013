// tests/net/master_test.cpp
//
// The master server and the game's client of it, in one process on
// loopback: the service runs on its own session with a clock the test
// moves, the game registers and asks for lists through MasterServer. The
// program itself (flags, signals) is run for real at the end.
#include "apps/dravik-master/master_service.h"
#include "engine/core/frame.h"
#include "engine/core/log.h"
#include "engine/net/master_server.h"
#include "engine/net/network.h"
#include "tests/net/peer_components.h"
#include "tests/testing/process.h"
#include "tests/testing/testing.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace dravik {
namespace {

using testing::PeerJournal;

// Holds both ends of the conversation. Nothing moves by itself: PumpUntil steps the game and ticks
// the master, so a test has to go through it, or through List and StartHost which call it, before
// it can expect an answer.
class Master : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Network::Reset();
        Network::settings().bindAddress = "127.0.0.1";
        // One second, well inside the four seconds the tests wait, so a failed connection is
        // reported before a wait gives up.
        Network::settings().connectTimeoutMs = 1000;
        testing::RegisterPeerTypes();
        testing::BuildPeerScene();
        // Said and Count search the whole journal, so lines left by an earlier test or by building
        // the scene would satisfy them too early.
        PeerJournal().clear();
        NetSettings settings;
        settings.bindAddress = "127.0.0.1";
        masterSession = std::make_unique<NetSession>(settings);
        // Port 0 lets the system choose a free port, so the address for the game can be built only
        // after this succeeds.
        ASSERT_EQ(masterSession->InitializeServer(64, 0), NetworkConnectionError::NoError);
        // Registrations last 60 seconds of masterClock and the registry takes two hosts in total;
        // the tests below depend on both numbers.
        service = std::make_unique<MasterService>(*masterSession, MasterRegistry::Limits{60, 2, 8});
        MasterServer::SetAddress("127.0.0.1:" + std::to_string(masterSession->port()));
    }
    void TearDown() override {
        Network::Reset();
        // The service was built on a reference to the session, so it goes first.
        service.reset();
        masterSession.reset();
        EngineTest::TearDown();
    }
    // Runs a game frame and a master tick before each check of the condition, so at least one step
    // happens even if it already holds. Returns false after four seconds of real time; masterClock
    // does not advance here.
    bool PumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (std::chrono::steady_clock::now() < end) {
            Frame::Step(1.0 / 60);
            service->Tick(masterClock);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    static bool Said(const std::string& line) {
        const auto& j = PeerJournal();
        return std::find(j.begin(), j.end(), line) != j.end();
    }
    static int Count(const std::string& line) {
        const auto& j = PeerJournal();
        return static_cast<int>(std::count(j.begin(), j.end(), line));
    }
    // Asks for a list and waits for its answer.
    std::vector<HostData> List(const std::string& type) {
        // Answers to earlier requests stay in the journal, so the wait is for one more than before
        // and not for the line itself.
        const int before = Count("master-event HostListReceived");
        MasterServer::RequestHostList(type);
        EXPECT_TRUE(PumpUntil([&] { return Count("master-event HostListReceived") > before; }));
        return MasterServer::PollHostList();
    }
    void StartHost() {
        // The server has to be running first, since its port and its limit of 12 players are what
        // the list is expected to show.
        ASSERT_EQ(Network::InitializeServer(12, 0, false), NetworkConnectionError::NoError);
        MasterServer::RegisterHost("DK_coop", "World box  Desktop", "sandbox");
        ASSERT_TRUE(PumpUntil([] { return Said("master-event RegistrationSucceeded"); }));
    }
    // A second host registering by hand, as another program would.
    NetSession& RawRegister(const HostData& host, bool listed = true) {
        // Owned by the fixture, because the returned reference and the connection have to outlive
        // this call.
        raws.push_back(std::make_unique<NetSession>(Network::settings()));
        NetSession& raw = *raws.back();
        raw.Connect("127.0.0.1", masterSession->port());
        struct Quiet : NetSessionHandler {} quiet;
        // The condition polls the raw session itself, between the steps that PumpUntil gives the
        // master.
        PumpUntil([&] {
            raw.Poll(quiet);
            return raw.isClient();
        });
        std::vector<uint8_t> out;
        EncodeRegister(out, host);
        raw.Send(NetworkPlayer(0), out, NetChannel::Reliable);
        raw.Flush();
        // The master is ticked only inside PumpUntil, so this still is the count without the new
        // host even though the message has been sent.
        const size_t before = service->hosts().size();
        int frames = 0;
        PumpUntil([&] {
            raw.Poll(quiet);
            // A refused host gives nothing to wait for, so that case lets 31 frames pass, and the
            // caller then checks that the host is absent.
            return listed ? service->hosts().size() > before : ++frames > 30;
        });
        return raw;
    }

    double masterClock = 0;
    std::unique_ptr<NetSession> masterSession;
    std::unique_ptr<MasterService> service;
    std::vector<std::unique_ptr<NetSession>> raws;
};

TEST_F(Master, RegisterListByTypeAndUnregister) {
    // Before anyone registers, a list still answers: an empty one.
    EXPECT_TRUE(List("DK_coop").empty());
    StartHost();
    // A host of another type, so that the list by type has something to leave out.
    RawRegister({"OtherGame", "Elsewhere", "", {}, 4000, 1, 8, false});
    const auto hosts = List("DK_coop");
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0].gameName, "World box  Desktop");
    EXPECT_EQ(hosts[0].comment, "sandbox");
    EXPECT_EQ(hosts[0].port, Network::listenPort());
    EXPECT_EQ(hosts[0].playerLimit, 12);
    EXPECT_FALSE(hosts[0].passwordProtected);
    ASSERT_FALSE(hosts[0].ip.empty());
    EXPECT_EQ(hosts[0].ip.front(), "127.0.0.1");  // as the master saw it
    EXPECT_EQ(List("OtherGame").size(), 1u);

    MasterServer::UnregisterHost();
    // The one host left is the OtherGame entry; the list below confirms which of the two went.
    PumpUntil([&] { return service->hosts().size() == 1; });
    EXPECT_TRUE(List("DK_coop").empty());
}

// Covers the two ways out of the registry: the clock passing the expiry, and the game's server
// closing.
TEST_F(Master, ARegistrationGoesWhenItExpiresOrItsServerCloses) {
    StartHost();
    // The host registered at clock 0 with an expiry of 60, so 59 must still list it and 61 must
    // not.
    masterClock = 59;  // the manual clock: no real minute passes
    EXPECT_EQ(List("DK_coop").size(), 1u);
    masterClock = 61;
    EXPECT_TRUE(List("DK_coop").empty());

    MasterServer::RegisterHost("DK_coop", "again", "");
    // StartHost left the first success in the journal, so this waits for the second.
    ASSERT_TRUE(PumpUntil([] { return Count("master-event RegistrationSucceeded") == 2; }));
    EXPECT_EQ(List("DK_coop").size(), 1u);
    // Closing the server drops the registration, whatever the peer reports afterwards.
    Network::Disconnect();
    EXPECT_TRUE(PumpUntil([&] { return service->hosts().size() == 0; }));
}

TEST_F(Master, BadRegistrationsAreRefused) {
    // Names over their caps never leave the client.
    ASSERT_EQ(Network::InitializeServer(4, 0, false), NetworkConnectionError::NoError);
    MasterServer::RegisterHost(std::string(65, 't'), "name", "");
    MasterServer::RegisterHost("DK_coop", std::string(129, 'n'), "");
    MasterServer::RegisterHost("", "name", "");
    // Two failures of this kind: the 65 character type and the empty one. The 129 character name,
    // one over its cap of 128, is reported as a name failure.
    ASSERT_TRUE(PumpUntil([] { return Count("master-event RegistrationFailedGameType") == 2; }));
    EXPECT_TRUE(Said("master-event RegistrationFailedGameName"));

    // A client that writes an oversized name by hand is dropped at the master.
    LogCapture log;
    HostData huge{"DK_coop", std::string(300, 'x'), "", {}, 1, 0, 4, false};
    // RawRegister encodes the message itself and so bypasses the checks in MasterServer, which
    // leaves the refusal to the master.
    RawRegister(huge, false);
    EXPECT_EQ(service->hosts().size(), 0u);
    EXPECT_TRUE(log.ContainsPart("Master: dropped malformed message from 127.0.0.1: game name of 300 over cap 128"))
        << log.Dump();

    // Over the total cap (two here): answered "failed".
    RawRegister({"DK_coop", "one", "", {}, 1, 0, 4, false});
    // Takes the second and last place in the registry, so the game's own registration is the one
    // over the limit.
    RawRegister({"DK_coop", "two", "", {}, 2, 0, 4, false});
    MasterServer::RegisterHost("DK_coop", "three", "");
    ASSERT_TRUE(PumpUntil([] { return Said("master-event RegistrationFailedNoServer"); }));
    EXPECT_FALSE(MasterServer::isRegistered());
}

// With no master listening, the request has to end in a failure event instead of waiting forever.
TEST_F(Master, NoMasterIsAFailureToConnect) {
    service.reset();
    masterSession.reset();  // the port goes quiet
    MasterServer::RequestHostList("DK_coop");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    // PumpUntil would tick the service, which is gone by now, so this loop steps the game alone.
    while (!Said("master-failed ConnectionFailed") && std::chrono::steady_clock::now() < end) {
        Frame::Step(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(Said("master-failed ConnectionFailed"));
}

// The table after hosts come and go in bulk: refreshes reach their own
// entry, caps count the hosts still listed, lists keep registration order.
TEST(MasterRegistryTable, HostsComingAndGoingKeepTheirEntriesCapsAndOrder) {
    MasterRegistry table({60, 6, 4});
    const auto host = [](int port) { return HostData{"DK_coop", "h" + std::to_string(port), "", {}, port, 0, 8, false}; };
    const auto ports = [&] {
        std::vector<int> out;
        for (const HostData* h : table.List("DK_coop")) out.push_back(h->port);
        return out;
    };
    for (uint64_t c = 1; c <= 4; ++c) EXPECT_TRUE(table.Register(c, "10.0.0.1", host(static_cast<int>(c)), 0));
    EXPECT_FALSE(table.Register(5, "10.0.0.1", host(5), 0)) << "four from one address";
    EXPECT_TRUE(table.Register(6, "10.0.0.2", host(6), 30));
    EXPECT_TRUE(table.Register(7, "10.0.0.2", host(7), 30));
    EXPECT_FALSE(table.Register(8, "10.0.0.3", host(8), 30)) << "six in all";

    // Three of the first address go (the table sweeps its marks on the way).
    for (uint64_t c : {1, 3, 4}) table.Remove(c);
    table.Remove(99);  // never registered
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(ports(), (std::vector<int>{2, 6, 7}));
    // Refreshes reach their own entries after the sweep; freed room is taken anew, at the end.
    EXPECT_TRUE(table.Register(7, "10.0.0.2", host(70), 40));
    EXPECT_TRUE(table.Register(1, "10.0.0.1", host(10), 40));
    EXPECT_TRUE(table.Register(9, "10.0.0.1", host(9), 40));
    EXPECT_EQ(ports(), (std::vector<int>{2, 6, 70, 10, 9}));

    // At 61 s the ones from time 0 have run out; at 91 s those from 30; 40's stay.
    table.Expire(61);
    EXPECT_EQ(ports(), (std::vector<int>{6, 70, 10, 9}));
    table.Expire(91);
    EXPECT_EQ(ports(), (std::vector<int>{70, 10, 9}));
    EXPECT_TRUE(table.Register(6, "10.0.0.2", host(60), 91));
    EXPECT_TRUE(table.Register(11, "10.0.0.1", host(11), 91));
    EXPECT_TRUE(table.Register(12, "10.0.0.1", host(12), 91)) << "the address has three listed";
    EXPECT_FALSE(table.Register(13, "10.0.0.3", host(13), 91)) << "six in all again";
    EXPECT_EQ(ports(), (std::vector<int>{70, 10, 9, 60, 11, 12}));
}

// A master with room for more than one session holds listens through
// several on one port; hosts that reach any of them share one list.
TEST(MasterSessions, HostsOnSessionsSharingAPortAreListedTogether) {
    NetSettings settings;
    settings.bindAddress = "127.0.0.1";
    const auto sessions = ListenAsMaster(settings, 12, 0, 3);
    ASSERT_EQ(sessions.size(), 4u);
    std::vector<NetSession*> links;
    for (const auto& s : sessions) {
        EXPECT_EQ(s->port(), sessions.front()->port());
        links.push_back(s.get());
    }
    MasterService service(links, {60, 100, 100});

    struct ListReader : NetSessionHandler {
        std::vector<HostData> list;
        bool done = false;
        void OnPacket(NetworkPlayer, std::span<const uint8_t> packet, NetChannel) override {
            NetMessageSplitter split(packet);
            NetMessageKind kind;
            std::span<const uint8_t> body;
            while (split.Next(kind, body))
                if (kind == NetMessageKind::MasterList) done = !DecodeList(body, list);
        }
    };
    std::vector<std::unique_ptr<NetSession>> clients;
    std::vector<ListReader> readers(11);
    const auto pumpUntil = [&](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < end) {
            service.Tick(0);
            for (size_t i = 0; i < clients.size(); ++i) clients[i]->Poll(readers[i]), clients[i]->Flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    for (int i = 0; i < 11; ++i) {
        clients.push_back(std::make_unique<NetSession>(settings));
        clients.back()->Connect("127.0.0.1", sessions.front()->port());
    }
    ASSERT_TRUE(pumpUntil([&] { return std::all_of(clients.begin(), clients.end(), [](auto& c) { return c->isClient(); }); }));
    for (int i = 0; i < 10; ++i) {
        std::vector<uint8_t> out;
        EncodeRegister(out, {"DK_coop", "host " + std::to_string(i), "", {}, 25000 + i, 0, 8, false});
        clients[i]->Send(NetworkPlayer(0), out, NetChannel::Reliable);
    }
    ASSERT_TRUE(pumpUntil([&] { return service.hosts().size() == 10; })) << service.hosts().size();

    std::vector<uint8_t> request;
    EncodeListRequest(request, "DK_coop");
    clients[10]->Send(NetworkPlayer(0), request, NetChannel::Reliable);
    ASSERT_TRUE(pumpUntil([&] { return readers[10].done; }));
    std::vector<int> ports;
    for (const HostData& h : readers[10].list) ports.push_back(h.port);
    std::sort(ports.begin(), ports.end());
    EXPECT_EQ(ports, (std::vector<int>{25000, 25001, 25002, 25003, 25004, 25005, 25006, 25007, 25008, 25009}));

    // A host that unregisters through any session leaves the one list.
    std::vector<uint8_t> leave;
    NetWriter w(leave);
    w.Begin(NetMessageKind::MasterUnregister);
    w.End();
    clients[3]->Send(NetworkPlayer(0), leave, NetChannel::Reliable);
    EXPECT_TRUE(pumpUntil([&] { return service.hosts().size() == 9; }));
}

TEST(MasterProgram, FlagsSignalsAndItsListeningLine) {
    const std::string program = testing::BuiltProgram("apps/dravik-master/dravik-master");
    struct Case {
        std::vector<std::string> args;
    };
    // A port that is not a number, an expiry of zero, an unknown flag and a flag without its
    // value; each must print the usage and exit with 2.
    for (const auto& bad : {Case{{"--port", "x"}}, Case{{"--expiry", "0"}}, Case{{"--what"}}, Case{{"--port"}}}) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), bad.args.begin(), bad.args.end());
        const auto result = testing::RunProgram(argv, 10);
        EXPECT_EQ(result.code, 2) << result.output;
        EXPECT_NE(result.output.find("usage: dravik-master"), std::string::npos);
    }
    for (int signal : {SIGINT, SIGTERM}) {
        testing::Process master({program, "--port", "0", "--bind", "127.0.0.1", "--expiry", "5"});
        // Waiting for the line makes sure the program is up before the signal goes out.
        ASSERT_TRUE(master.WaitForLine("listening on 127.0.0.1:", 10)) << master.Output();
        master.Signal(signal);
        // Exit code 0 means the program caught the signal and closed down; the default action
        // would have killed it.
        EXPECT_EQ(master.Wait(10), 0);
    }
}

}  // namespace
}  // namespace dravik
