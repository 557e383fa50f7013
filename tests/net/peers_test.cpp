// tests/net/peers_test.cpp
//
// Real peers in real processes on 127.0.0.1: netpeer plays the server and
// the clients, each prints one line per event, and the test reads them with
// deadlines. A failure prints the transcripts. Every child stops by itself
// and is ended by its pid if it does not.
#include "tests/testing/process.h"
#include "tests/testing/testing.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace dravik {
namespace {

using testing::Process;

constexpr double kDeadline = 10;  // seconds for any one line

class Peers : public ::testing::Test {
protected:
    // A server; returns its port (0 when it did not come up).
    int StartServer(std::vector<std::string> args) {
        Process& p = Spawn("server", {"--server"}, args);
        lastServer = &p;
        if (!p.WaitForLine("listening on 127.0.0.1:", kDeadline)) return 0;
        const std::string& out = p.Output();
        const size_t at = out.find("listening on 127.0.0.1:") + 23;
        return std::atoi(out.c_str() + at);
    }
    Process& StartClient(int port, std::vector<std::string> args = {}) {
        return Spawn("client " + std::to_string(clients + 1), {"--client", std::to_string(port)}, args, true);
    }
    Process& server() { return *lastServer; }  // the server started last
    // The master program on a free port; returns the port.
    int StartMaster(std::vector<std::string> args) {
        std::vector<std::string> argv{testing::BuiltProgram("apps/dravik-master/dravik-master"), "--port", "0", "--bind",
                                      "127.0.0.1"};
        argv.insert(argv.end(), args.begin(), args.end());
        peers.push_back({"master", std::make_unique<Process>(argv)});
        Process& m = *peers.back().process;
        if (!m.WaitForLine("listening on 127.0.0.1:", kDeadline)) return 0;
        return std::atoi(m.Output().c_str() + m.Output().find("listening on 127.0.0.1:") + 23);
    }
    Process& StartPeer(std::string name, std::vector<std::string> args) { return Spawn(std::move(name), {}, args); }

    // Waits for a line holding `text`; on a miss, says which and shows everything.
    bool Sees(Process& p, const std::string& text, double seconds = kDeadline) {
        if (p.WaitForLine(text, seconds)) return true;
        ADD_FAILURE() << "no line '" << text << "'\n" << Transcripts();
        return false;
    }
    // After `marker`, the lines in `order` came in that order and `absent` never.
    void ExpectInOrder(Process& p, const std::vector<std::string>& order, const std::vector<std::string>& absent = {}) {
        if (!order.empty()) p.WaitForLine(order.back(), kDeadline);  // read that far first
        size_t at = 0;
        for (const auto& text : order) {
            const size_t found = p.Output().find(text, at);
            EXPECT_NE(found, std::string::npos) << "'" << text << "' missing or out of order\n" << Transcripts();
            if (found != std::string::npos) at = found + text.size();
        }
        for (const auto& text : absent)
            EXPECT_EQ(p.Output().find(text), std::string::npos) << "'" << text << "' should not arrive\n" << Transcripts();
    }
    std::string Transcripts() const {
        std::string all;
        for (const auto& peer : peers) all += "---- " + peer.name + "\n" + peer.process->Output();
        return all;
    }
    void TearDown() override {
        for (auto& peer : peers) {
            if (peer.name == "master") peer.process->Signal(SIGTERM);  // the master serves until told
            peer.process->Wait(15);                                    // the peers stop by themselves
        }
    }

private:
    struct Peer {
        std::string name;
        std::unique_ptr<Process> process;
    };
    Process& Spawn(std::string name, std::vector<std::string> role, const std::vector<std::string>& args,
                   bool client = false) {
        std::vector<std::string> argv{testing::BuiltProgram("tests/net/netpeer")};
        argv.insert(argv.end(), role.begin(), role.end());
        argv.insert(argv.end(), {"--seconds", "8", "--peer-timeout", "1500", "--connect-timeout", "1500"});
        argv.insert(argv.end(), args.begin(), args.end());
        if (client) ++clients;
        peers.push_back({std::move(name), std::make_unique<Process>(argv)});
        return *peers.back().process;
    }
    std::vector<Peer> peers;
    Process* lastServer = nullptr;
    int clients = 0;
};

TEST_F(Peers, IdsCountUpAndEveryLeaveIsNoticed) {
    const int port = StartServer({});
    ASSERT_GT(port, 0);
    Process& first = StartClient(port, {"--scenario", "leave"});
    ASSERT_TRUE(Sees(first, "connected as 1"));
    Process& second = StartClient(port);
    ASSERT_TRUE(Sees(second, "connected as 2"));
    EXPECT_TRUE(Sees(server(), "player-connected 1 127.0.0.1"));
    EXPECT_TRUE(Sees(server(), "player-connected 2 127.0.0.1"));
    // The first leaves on its own; the second is killed and goes silent.
    EXPECT_TRUE(Sees(first, "disconnected LocalClose"));
    EXPECT_TRUE(Sees(server(), "player-disconnected 1"));
    second.Signal(SIGKILL);
    EXPECT_TRUE(Sees(server(), "player-disconnected 2"));
    // A number is never given twice in a session.
    Process& third = StartClient(port);
    EXPECT_TRUE(Sees(third, "connected as 3"));
}

TEST_F(Peers, HostClosingAndKickingAreToldApart) {
    const int port = StartServer({"--scenario", "close-after-2"});
    ASSERT_GT(port, 0);
    Process& a = StartClient(port);
    Process& b = StartClient(port);
    EXPECT_TRUE(Sees(a, "disconnected ServerClosed"));
    EXPECT_TRUE(Sees(b, "disconnected ServerClosed"));
    // The host hears its own close too, so it can return to its menu.
    EXPECT_TRUE(Sees(server(), "disconnected LocalClose"));

    const int kicking = StartServer({"--scenario", "kick-first"});
    ASSERT_GT(kicking, 0);
    Process& kicked = StartClient(kicking);
    EXPECT_TRUE(Sees(kicked, "disconnected Kicked"));
}

TEST_F(Peers, EveryRefusalHasItsName) {
    // A UDP socket that never answers: the attempt ends at the connect timeout.
    const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    const int silentPort = ntohs(address.sin_port);

    struct Case {
        std::vector<std::string> server;  // empty: the silent socket
        std::vector<std::string> client;
        bool fillFirst;                   // one client takes the only place first
        std::string expected;
    };
    const Case cases[] = {
        {{"--max", "1"}, {}, true, "failed ServerFull"},
        {{"--password", "sesame"}, {}, false, "failed InvalidPassword"},
        {{"--password", "sesame"}, {"--password", "wrong"}, false, "failed InvalidPassword"},
        {{"--password", "sesame"}, {"--password", "sesame"}, false, "connected as 1"},
        {{"--protocol", "3"}, {}, false, "failed IncompatibleVersion"},
        {{}, {}, false, "failed ConnectionFailed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const int port = c.server.empty() ? silentPort : StartServer(c.server);
        ASSERT_GT(port, 0);
        if (c.fillFirst) {
            ASSERT_TRUE(Sees(StartClient(port), "connected as 1"));
        }
        Process& client = StartClient(port, c.client);
        EXPECT_TRUE(Sees(client, c.expected));
        // Every attempt ends in exactly one of the two.
        if (c.expected.rfind("failed", 0) == 0) {
            EXPECT_EQ(client.Output().find("connected as"), std::string::npos);
        }
    }
    ::close(silent);
}

TEST_F(Peers, CallsReachTheirTargetsWithTheSenderTheServerSaw) {
    const int port = StartServer({"--scenario", "go-2"});
    ASSERT_GT(port, 0);
    Process& caller = StartClient(port, {"--scenario", "calls"});
    ASSERT_TRUE(Sees(caller, "connected as 1"));
    Process& listener = StartClient(port);
    ASSERT_TRUE(Sees(listener, "Chat done from=1"));
    ExpectInOrder(listener,
                  {"Chat hello from=1", "ear Chat hello",
                   "Everything 42 1.5 true 'text' bytes=8192:1044480 v=1,2,3 q=1,0,0,0 player=2 id=9 list=2 from=1",
                   "Everything 0 0 false '' bytes=0:0 v=0,0,0 q=1,0,0,0 player=0 id=0 list=0 from=1",
                   "Guarded 5 from=1", "Chat to-all from=1", "Chat done from=1"},
                  {"ServerOnly 1 from", "OnServer", "Guarded -1", "to-host"});
    ASSERT_TRUE(Sees(server(), "Chat done from=1"));
    ExpectInOrder(server(), {"Chat hello from=1", "OnServer 7 from=1", "Guarded -1 from=1", "Guarded 5 from=1",
                             "Chat to-host from=1", "Chat to-all from=1"},
                  {"ServerOnly 1 from"});
    // The caller's own copies ran at once; what the server refused was refused at home first.
    ExpectInOrder(caller, {"Guarded -1 from=1", "Guarded 5 from=1", "Chat to-all from=1"}, {"Chat hello", "OnServer"});
    EXPECT_TRUE(Sees(caller, "Net: refused 'ServerOnly' from player 1: only the server may send it"));
}

TEST_F(Peers, ALateJoinerGetsWhatIsLeftOfTheBufferInOrder) {
    const int port = StartServer({"--scenario", "buffer"});
    ASSERT_GT(port, 0);
    ASSERT_TRUE(Sees(server(), "buffer filled"));
    Process& late = StartClient(port);
    ASSERT_TRUE(Sees(late, "connected as 1"));
    ExpectInOrder(late,
                  {"created x=1 ", "owner=0 controller=0 group=2", "Chat b1 from=0", "ear Chat b1", "Chat a1 from=0",
                   "created x=3 ", "owner=0 controller=7 group=2", "Chat a2 from=0", "connected as 1"},
                  {"created x=2", "b-call", "c1", "not-buffered"});
}

TEST_F(Peers, ALevelLoadInTheReplayHoldsWhatFollowsIt) {
    const int port = StartServer({"--scenario", "level"});
    ASSERT_GT(port, 0);
    Process& late = StartClient(port);
    ASSERT_TRUE(Sees(late, "created x=0"));
    // The name from the network reached only the build-list lookup.
    ExpectInOrder(late, {"Level: '../../x' is not in the build list", "LoadLevel '../../x' loaded=false paused",
                         "connected as 1", "resumed", "created x=0"});
}

TEST_F(Peers, APausedQueueReleasesInOrderAndAGroupPauseHoldsOnlyItsGroup) {
    struct Case {
        const char* scenario;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"pause-all", {"paused", "resumed", "Chat f1", "Chat m1", "Chat f2", "Chat m2"}},
        {"pause-group0", {"paused", "Chat m1", "Chat m2", "resumed", "Chat f1", "Chat f2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        const int port = StartServer({"--scenario", "burst"});
        ASSERT_GT(port, 0);
        Process& client = StartClient(port, {"--scenario", c.scenario});
        ASSERT_TRUE(Sees(client, "Chat f2"));
        ASSERT_TRUE(Sees(client, "Chat m2"));
        ExpectInOrder(client, c.order);
    }
}

TEST_F(Peers, DisabledGroupsAndOtherPrefixesAreDropped) {
    const int port = StartServer({"--scenario", "groups"});
    ASSERT_GT(port, 0);
    Process& client = StartClient(port);
    ASSERT_TRUE(Sees(client, "Chat end"));
    ExpectInOrder(client, {"Chat g1-on", "Chat g0-on", "Chat end"}, {"g0-off", "prefix5"});
}

TEST_F(Peers, AKilledHostLeavesTheMasterList) {
    const int master = StartMaster({"--expiry", "2"});
    ASSERT_GT(master, 0);
    const std::string address = "127.0.0.1:" + std::to_string(master);
    const int port = StartServer({"--master", address, "--scenario", "register"});
    ASSERT_GT(port, 0);
    ASSERT_TRUE(Sees(server(), "master-event RegistrationSucceeded"));
    Process& lister = StartPeer("lister", {"--list", "DK_coop", "--master", address});
    ASSERT_TRUE(Sees(lister, "hosts 1: World netpeer"));
    // Alive, it keeps its place past the expiry by refreshing.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(lister.Output().find("hosts 0"), std::string::npos) << Transcripts();
    server().Signal(SIGKILL);
    EXPECT_TRUE(Sees(lister, "hosts 0:"));
}

}  // namespace
}  // namespace dravik
