// tests/net/netpeer.cpp
//
// A real peer for the multi-process tests: plays server or client from its
// arguments, runs a named scenario, and prints one line per event. Servers
// bind 127.0.0.1 on port 0 and print the port they got. It stops by itself.
//
//   netpeer --server [--max N] [--password P] [--protocol V] [--scenario S] [--seconds T]
//   netpeer --client PORT [--password P] [--protocol V] [--scenario S] [--seconds T]
//   netpeer --list GAMETYPE --master HOST:PORT   (prints "hosts N: names" when the list changes)
//   common: --peer-timeout MS, --connect-timeout MS, --master HOST:PORT
#include "engine/core/format.h"
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/net/master_server.h"
#include "engine/net/network.h"
#include "tests/net/peer_components.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace dravik;
using namespace dravik::testing;

namespace {

// What the arguments choose for this process; network settings go straight into
// Network::settings() instead. A port of 0 means no server to join was given, and an empty
// listType means no list is asked for.
struct Options {
    bool server = false;
    int port = 0;
    int max = 8;
    std::string password;
    std::string scenario = "idle";
    std::string listType;
    double seconds = 10;
};

// One step of a scenario: runs once when its condition first holds.
struct Step {
    std::function<bool()> when;
    std::function<void()> run;
    bool done = false;
};

double Now() { return Time::WallClock(); }

// Waits `delay` seconds after `condition` first holds.
std::function<bool()> After(std::function<bool()> condition, double delay) {
    // std::function may copy the lambda, so the time is shared through a pointer and all copies
    // agree on it. -1 stands for not seen yet. Once set it stays, even if the condition stops
    // holding: seen at 5.0 with a delay of 0.3, this is true from 5.3 on.
    auto since = std::make_shared<double>(-1);
    return [=] {
        if (*since < 0 && condition()) *since = Now();
        return *since >= 0 && Now() >= *since + delay;
    };
}

bool Players(size_t n) { return Network::connections().size() >= n; }
// Matches the start of a journal line, so a caller may leave off the end; a longer line such as
// one with extra digits matches as well.
bool Heard(const std::string& line) {
    for (const auto& l : PeerJournal())
        if (l.rfind(line, 0) == 0) return true;
    return false;
}

// Bytes count up and wrap after 255, so position 256 holds 0 again; a receiver can check the
// content from the length alone.
NetBytes Ramp(size_t n) {
    NetBytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i);
    return b;
}

// The server fills its buffer, then takes some of it back; a late joiner
// must see exactly what is left, in order.
void FillBuffer() {
    // The order below is the point: things are added, some are removed, then more is added, so
    // that what remains was not all sent in one run.
    GameObject* a = Network::Instantiate("probe_box", {1, 0, 0}, {1, 0, 0, 0}, 2);
    GameObject* b = Network::Instantiate("probe_box", {2, 0, 0}, {1, 0, 0, 0}, 2);
    ManagerView()->RPC("Chat", RpcTarget::AllBuffered, "b1");
    a->GetComponent<NetworkView>()->RPC("Chat", RpcTarget::OthersBuffered, "a1");
    b->GetComponent<NetworkView>()->RPC("Chat", RpcTarget::AllBuffered, "b-call");
    // b has a buffered call by now, so destroying it has something to take back besides the
    // object.
    Network::Destroy(b);
    GameObject* c = Network::Instantiate("probe_box", {3, 0, 0}, {1, 0, 0, 0}, 2, NetworkPlayer(7));
    NetworkView* cv = c->GetComponent<NetworkView>();
    cv->RPC("Chat", RpcTarget::AllBuffered, "c1");
    // Clears by view after c1 was buffered; a2 is sent afterwards, so the buffer is shown to keep
    // taking calls after a removal.
    Network::RemoveRPCs(cv->viewID);
    a->GetComponent<NetworkView>()->RPC("Chat", RpcTarget::OthersBuffered, "a2");
    ManagerView()->RPC("Chat", RpcTarget::Others, "not-buffered");
    Say(Format("buffer filled {}", Network::BufferedCount()));
}

// What a client sends once the server says go.
void SendCallTable() {
    // Sent in one go, mixing calls that should arrive with calls that should be refused. The final
    // "done" marks the end, so a receiver that has seen it can tell that an absent call was
    // refused and is not just late.
    NetworkView* m = ManagerView();
    m->RPC("Chat", RpcTarget::Others, "hello");
    // The same call twice, first with full values including 8192 bytes, then with zeros and empty
    // ones, so both ends of each type are covered.
    m->RPC("Everything", RpcTarget::Others, 42, 1.5f, true, std::string("text"), Ramp(8192), glm::vec3(1, 2, 3),
           glm::quat(1, 0, 0, 0), NetworkPlayer(2), NetworkViewID(9), NetVectorList{{1, 1, 1}, {2, 2, 2}});
    m->RPC("Everything", RpcTarget::Others, 0, 0.f, false, std::string(), NetBytes{}, glm::vec3(0), glm::quat(1, 0, 0, 0),
           NetworkPlayer(0), NetworkViewID(0), NetVectorList{});
    m->RPC("ServerOnly", RpcTarget::Others, 1);     // refused here: a client may not send it
    m->RPC("OnServer", RpcTarget::Server, 7);
    m->RPC("Guarded", RpcTarget::All, -1);          // the server refuses: not relayed
    m->RPC("Guarded", RpcTarget::All, 5);
    m->RPC("Chat", NetworkPlayer(0), "to-host");
    m->RPC("Chat", RpcTarget::All, "to-all");
    m->RPC("Chat", RpcTarget::Others, "done");
}

// Turns the scenario name into steps that main checks after each frame. A name with no branch
// here, such as the default "idle", gives no steps, and the peer just runs until its time is up.
std::vector<Step> Scenario(const Options& o) {
    const std::string& s = o.scenario;
    std::vector<Step> steps;
    if (s == "close-after-2") {
        steps.push_back({After([] { return Players(2); }, 0.3), [] { Network::Disconnect(); }});
    } else if (s == "kick-first") {
        steps.push_back({After([] { return Players(1); }, 0.3), [] { Network::CloseConnection(Network::connections()[0], true); }});
    } else if (s == "leave") {
        steps.push_back({After([] { return Network::isClient(); }, 0.5), [] { Network::Disconnect(); }});
    } else if (s == "go-2") {
        // The other half of "calls": this sends ServerOnly 100 once two players are there, and a
        // client in that scenario waits for exactly that line.
        steps.push_back({After([] { return Players(2); }, 0.2), [] { ManagerView()->RPC("ServerOnly", RpcTarget::Others, 100); }});
    } else if (s == "calls") {
        // Waits for the server's word instead of a delay, so that no call goes out before the
        // server has seen all its players.
        steps.push_back({[] { return Heard("ServerOnly 100"); }, SendCallTable});
    } else if (s == "buffer") {
        steps.push_back({[] { return Network::isServer(); }, FillBuffer});
    } else if (s == "level") {
        steps.push_back({[] { return Network::isServer(); }, [] {
            ManagerView()->RPC("LoadLevel", RpcTarget::OthersBuffered, "../../x");
            Network::Instantiate("probe_box", {0, 0, 0}, {1, 0, 0, 0}, 0);
        }});
    } else if (s == "groups") {
        steps.push_back({After([] { return Players(1); }, 0.2), [] {
            // The texts name what is expected. With group 0 off, g0-off should go missing while
            // g1-on still leaves; after it is switched on again, g0-on should pass.
            Network::SetSendingEnabled(0, false);
            FieldView()->RPC("Chat", RpcTarget::Others, "g0-off");
            ManagerView()->RPC("Chat", RpcTarget::Others, "g1-on");
            Network::SetSendingEnabled(0, true);
            FieldView()->RPC("Chat", RpcTarget::Others, "g0-on");
            Network::SetLevelPrefix(5);
            ManagerView()->RPC("Chat", RpcTarget::Others, "prefix5");
            // Set back before the last call, so that "end" goes out under prefix 0 and not 5.
            Network::SetLevelPrefix(0);
            ManagerView()->RPC("Chat", RpcTarget::Others, "end");
        }});
    } else if (s == "burst") {
        // Sent as the client is told it is connected: the same packets.
        steps.push_back({[] { return Players(1); }, [] {
            // The two views take turns, so a receiver can check the order across views as well as
            // within one.
            FieldView()->RPC("Chat", RpcTarget::Others, "f1");
            ManagerView()->RPC("Chat", RpcTarget::Others, "m1");
            FieldView()->RPC("Chat", RpcTarget::Others, "f2");
            ManagerView()->RPC("Chat", RpcTarget::Others, "m2");
        }});
    } else if (s == "pause-all") {
        // No step is needed: this is set before the first frame runs, and so before the peer
        // handles its connection.
        PeerProbe::pauseOnConnect = PeerProbe::PauseOnConnect::All;
    } else if (s == "pause-group0") {
        PeerProbe::pauseOnConnect = PeerProbe::PauseOnConnect::Group0;
    } else if (s == "register") {
        steps.push_back({[] { return Network::isServer(); }, [] { MasterServer::RegisterHost("DK_coop", "World netpeer", "test"); }});
    } else if (s == "stream") {
        steps.push_back({After([] { return Network::isClient(); }, 0.2), [] {
            // Sends 1, 2, 3 and then a closing line, so a receiver can check both the order and
            // that nothing is missing.
            for (int i = 1; i <= 3; ++i) ManagerView()->RPC("Stream", RpcTarget::Others, i);
            ManagerView()->RPC("Chat", RpcTarget::Others, "streamed");
        }});
    }
    return steps;
}

// Asks for the list again and again; prints it whenever it changes.
Step ListEvery(const std::string& type) {
    // Shared through pointers because the step, and its lambda with it, is copied into the vector.
    // "none" cannot equal a text that starts with "hosts", so the first answer is printed even for
    // an empty list, as "hosts 0:".
    auto last = std::make_shared<std::string>("none");
    auto askedAt = std::make_shared<double>(-1);
    auto seen = std::make_shared<size_t>(0);
    return {[=] {
                // The first check asks at once, since askedAt starts at -1; after that a request
                // goes out at most every 0.3 seconds.
                if (*askedAt < 0 || Now() > *askedAt + 0.3) {
                    *askedAt = Now();
                    MasterServer::RequestHostList(type);
                }
                // A new answer shows as a higher count of these lines than last time. The poll
                // list is read only then, so a list not yet received is not reported as empty.
                size_t answers = 0;
                for (const auto& l : PeerJournal()) answers += l == "master-event HostListReceived";
                if (answers > *seen) {
                    *seen = answers;
                    // One host gives, for example, "hosts 1: World netpeer".
                    std::string text = Format("hosts {}:", MasterServer::PollHostList().size());
                    for (const auto& h : MasterServer::PollHostList()) text += " " + h.gameName;
                    if (text != *last) Say(text);
                    *last = text;
                }
                return false;  // runs for the whole life of the peer
            },
            [] {}};
}

// Returns the exit code, so main can print the usage and leave in one statement.
int Usage() {
    std::fprintf(stderr, "usage: netpeer --server|--client PORT [--max N] [--password P] [--protocol V] "
                         "[--scenario S] [--seconds T] [--peer-timeout MS] [--connect-timeout MS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // A reference, so the flags below change the live settings. They have to be read before the
    // server or the connection starts.
    NetSettings& settings = Network::settings();
    settings.bindAddress = "127.0.0.1";
    settings.connectTimeoutMs = 3000;
    settings.peerTimeoutMs = 3000;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Whether a value follows the flag. A flag that needs one but comes last matches no branch
        // and ends in Usage.
        const bool more = i + 1 < argc;
        if (a == "--server") o.server = true;
        else if (a == "--client" && more) o.port = std::atoi(argv[++i]);
        else if (a == "--max" && more) o.max = std::atoi(argv[++i]);
        else if (a == "--password" && more) o.password = argv[++i];
        else if (a == "--protocol" && more) settings.protocolVersion = static_cast<uint32_t>(std::atoi(argv[++i]));
        else if (a == "--scenario" && more) o.scenario = argv[++i];
        else if (a == "--seconds" && more) o.seconds = std::atof(argv[++i]);
        else if (a == "--peer-timeout" && more) settings.peerTimeoutMs = static_cast<uint32_t>(std::atoi(argv[++i]));
        else if (a == "--connect-timeout" && more) settings.connectTimeoutMs = static_cast<uint32_t>(std::atoi(argv[++i]));
        else if (a == "--master" && more) MasterServer::SetAddress(argv[++i]);
        else if (a == "--list" && more) o.listType = argv[++i];
        else return Usage();
    }
    // atoi gives 0 for text that is not a number, so "--client abc" is turned away here as well.
    if (!o.server && o.port <= 0 && o.listType.empty()) return Usage();
    printPeerLines = true;
    RegisterPeerTypes();
    // The views have to exist before the network starts, so that the first calls find their
    // targets.
    BuildPeerScene();
    if (o.server) {
        // Set before the server opens, so that the first client to join is already checked against
        // it.
        Network::incomingPassword = o.password;
        const NetworkConnectionError error = Network::InitializeServer(o.max, 0, false);
        if (error != NetworkConnectionError::NoError) {
            Say(Format("init-failed {}", NetworkConnectionErrorName(error)));
            return 1;
        }
        Say(Format("listening on 127.0.0.1:{}", Network::listenPort()));
    } else if (o.listType.empty()) {
        // A peer that only lists skips this; it talks to the master and joins no game.
        Network::Connect("127.0.0.1", o.port, o.password);
    }
    std::vector<Step> steps = Scenario(o);
    if (!o.listType.empty()) steps.push_back(ListEvery(o.listType));
    const double end = Now() + o.seconds;
    while (Now() < end) {
        // The frame runs before the steps are checked, so a condition can already see what arrived
        // in it.
        Frame::Step(1.0 / 60);
        for (Step& step : steps)
            if (!step.done && step.when()) {
                // Marked first, so the step does not run again while its condition goes on
                // holding.
                step.done = true;
                step.run();
            }
        // Each loop counts as 1/60 second of game time but may take little more than 2 ms, so game
        // time can run ahead of real time. Step delays and the end of the run use the wall clock
        // and are not affected.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Network::Disconnect();
    // Printed after the disconnect, so a reader can tell a peer that finished by itself from one
    // that was killed.
    Say("bye");
    return 0;
}
