// tests/net/server_rules_test.cpp
//
// The server as a hostile client sees it: this process runs the game's
// server and raw sessions that write whatever bytes they like (forged
// senders, calls they may not make, creations outside their range, lies
// about lengths). Nothing they send may run, travel on or stay buffered
// unless the rules allow it.
#include "engine/core/application.h"
#include "engine/core/frame.h"
#include "engine/core/level.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/net/master_protocol.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "tests/net/peer_components.h"
#include "tests/testing/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace dravik {
namespace {

using testing::PeerJournal;

// A client that speaks raw bytes and writes down what reaches it.
struct RawClient final : NetSessionHandler {
    NetSession session;
    bool connected = false;
    std::vector<std::string> heard;  // "Chat from=1", "create owner=1", "destroy view=N"
    NetworkDisconnection reason{};
    bool disconnected = false;

    RawClient() : session(Network::settings()) {}
    void OnConnectedToServer() override { connected = true; }
    void OnDisconnected(NetworkDisconnection r) override { disconnected = true, reason = r; }
    // One packet may hold several messages, so the splitter is run until it is empty. The decoders
    // return something true on failure, hence the "!": a body that does not decode leaves no line,
    // and other kinds of message are passed over. A relayed Chat from player 1 becomes "Chat
    // from=1".
    void OnPacket(NetworkPlayer, std::span<const uint8_t> packet, NetChannel) override {
        NetMessageSplitter split(packet);
        NetMessageKind kind;
        std::span<const uint8_t> body;
        while (split.Next(kind, body)) {
            if (kind == NetMessageKind::Call) {
                DecodedCall c;
                if (!DecodeCall(body, c)) heard.push_back(Format("{} from={}", std::string(c.method), c.sender.id));
            } else if (kind == NetMessageKind::Create) {
                DecodedCreate c;
                if (!DecodeCreate(body, c)) heard.push_back(Format("create owner={}", c.owner.id));
            } else if (kind == NetMessageKind::Destroy) {
                DecodedDestroy d;
                if (!DecodeDestroy(body, d)) heard.push_back(Format("destroy view={}", d.view.id));
            }
        }
    }
    // Compares whole lines, so "Chat from=1" is not found in "Chat from=10".
    bool Heard(const std::string& line) const { return std::find(heard.begin(), heard.end(), line) != heard.end(); }
};

class ServerRules : public testing::EngineTest {
protected:
    // The order matters: the reset clears the last test's network state, the address is set before
    // the server starts listening, and the types are registered before the scene that uses them is
    // built. The journal is cleared last, so it holds nothing from building the scene.
    void SetUp() override {
        EngineTest::SetUp();
        Network::Reset();
        Network::settings().bindAddress = "127.0.0.1";
        testing::RegisterPeerTypes();
        testing::BuildPeerScene();
        PeerJournal().clear();
        // Port 0 lets the system pick a free port; Join reads the real one from
        // Network::listenPort().
        ASSERT_EQ(Network::InitializeServer(8, 0, false), NetworkConnectionError::NoError);
    }
    void TearDown() override {
        // The raw sessions go first, while the server they are connected to still exists.
        clients.clear();
        Network::Reset();
        EngineTest::TearDown();
    }

    // Frames on the server and polls on every client until `done` or 3 s.
    bool PumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            // The server steps before the clients are polled, and `done` is tested after both.
            // What a test has just queued on a client leaves with the Flush below, so the server
            // handles it in a later round at the earliest.
            Frame::Step(1.0 / 60);
            for (auto& c : clients) c->session.Poll(*c), c->session.Flush();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // A few more frames, for checks that something did not happen.
    void Settle() {
        // The predicate counts its own calls and turns true on the 31st, so this is 31 rounds
        // unless the 3 s run out first. The result is ignored because running out is no failure
        // here.
        int frames = 0;
        PumpUntil([&] { return ++frames > 30; });
    }
    // Tests rely on the order of joining: the first client is player 1, the second player 2. Each
    // client is held by pointer, so the returned reference stays valid when the vector grows. The
    // checks are EXPECTs because an ASSERT cannot be used in a function that returns a value.
    RawClient& Join() {
        clients.push_back(std::make_unique<RawClient>());
        RawClient& c = *clients.back();
        EXPECT_EQ(c.session.Connect("127.0.0.1", Network::listenPort()), NetworkConnectionError::NoError);
        EXPECT_TRUE(PumpUntil([&] { return c.connected; }));
        return c;
    }
    template <typename Fn>
    void SendCall(RawClient& c, NetworkViewID view, std::string_view method, RpcTarget target, Fn&& args, uint8_t argc,
                  NetworkPlayer forgedSender = NetworkPlayer(0), NetworkPlayer player = NetworkPlayer(0)) {
        // The message is put together by hand so that each field can be untrue. argc is written as
        // given and is not derived from args, so a caller must keep the two in step unless a
        // mismatch is what it wants to test.
        std::vector<uint8_t> out;
        NetWriter w(out);
        w.Begin(NetMessageKind::Call);
        w.CallHeader(view, method, target, forgedSender, player, 0, 1, argc);
        args(w);
        w.End();
        // Queues the call for the server, player 0; it goes out when PumpUntil next flushes this
        // client.
        c.session.Send(NetworkPlayer(0), out, NetChannel::Reliable);
    }
    void SendCreate(RawClient& c, uint32_t firstView, std::string_view templateName, float x) {
        // x doubles as a tag: the journal line "created x=3 ..." tells which of several creations
        // ran. The two player fields are written as 0 whoever sends, which lets a test see that
        // the server fills in the real sender.
        std::vector<uint8_t> out;
        NetWriter(out).Create({NetworkViewID(firstView), 1, templateName, {x, 0, 0}, {1, 0, 0, 0}, 2,
                               NetworkPlayer(0), NetworkPlayer(0), 0});
        c.session.Send(NetworkPlayer(0), out, NetChannel::Reliable);
    }
    // Asks whether the game in this process ran something, where RawClient::Heard asks what was
    // sent on to a client.
    static bool Journal(const std::string& line) {
        const auto& j = PeerJournal();
        return std::find(j.begin(), j.end(), line) != j.end();
    }
    std::vector<std::unique_ptr<RawClient>> clients;
};

NetworkViewID Manager() { return testing::ManagerView()->viewID; }
// The string is captured by value because the case table keeps the writer long after this call has
// returned.
auto Text(std::string s) {
    return [s](NetWriter& w) { w.Arg(s); };
}
auto Int(int32_t v) {
    return [v](NetWriter& w) { w.Arg(v); };
}

TEST_F(ServerRules, AForgedSenderFieldChangesNothing) {
    RawClient& liar = Join();
    RawClient& other = Join();
    // Player 1 writes "from the host" into its call.
    SendCall(liar, Manager(), "Chat", RpcTarget::Others, Text("trust me"), 1, NetworkPlayer(0));
    // The liar wrote 0 and the other client reads 1, so the number comes from the connection and
    // not from the message.
    ASSERT_TRUE(PumpUntil([&] { return other.Heard("Chat from=1"); }));
    EXPECT_TRUE(Journal("Chat trust me from=1 view=" + std::to_string(Manager().id)));
    EXPECT_FALSE(other.Heard("Chat from=0"));
}

TEST_F(ServerRules, CallsThatBreakTheRulesAreNeitherRunNorRelayedNorBuffered) {
    RawClient& a = Join();
    RawClient& b = Join();
    // A box the host made for player 2 to control.
    GameObject* box = Network::Instantiate("probe_box", {5, 0, 0}, {1, 0, 0, 0}, 2, NetworkPlayer(2));
    const NetworkViewID boxView = box->GetComponent<NetworkView>()->viewID;
    ASSERT_TRUE(PumpUntil([&] { return b.Heard("create owner=0"); }));
    // Taken after the box is made, so that whatever its creation buffered is not counted against
    // the calls below.
    const size_t buffered = Network::BufferedCount();

    struct Case {
        NetworkViewID view;
        const char* method;
        RpcTarget target;
        std::function<void(NetWriter&)> args;
        std::string log;  // the line the server writes
    };
    // Each row breaks one rule: the wrong direction, the wrong relation to the view, an unknown
    // name, a wrong argument type, a string over its cap. Player 1 neither owns the box nor
    // controls it, since the host made it for player 2. Two rows ask for buffering, which would
    // raise BufferedCount if they got through. The numbers differ so that a journal line can be
    // traced to its row.
    const Case cases[] = {
        {Manager(), "ServerOnly", RpcTarget::Others, Int(1), "Net: refused 'ServerOnly' from player 1: only the server may send it"},
        {Manager(), "OnServer", RpcTarget::OthersBuffered, Int(2), "Net: refused 'OnServer' from player 1: it runs only on the server"},
        {boxView, "OwnerOnly", RpcTarget::AllBuffered, Int(3), "Net: refused 'OwnerOnly' from player 1: only the view's owner may send it"},
        {boxView, "ControllerOnly", RpcTarget::All, Int(4), "Net: refused 'ControllerOnly' from player 1: only the view's controller may send it"},
        {Manager(), "Secret", RpcTarget::All, Int(5), "Net: no remote call 'Secret' on 'Manager'"},
        {Manager(), "Chat", RpcTarget::All, Int(6), "Net: 'Chat' expects (string), got (int)"},
        {Manager(), "Tight", RpcTarget::All, Text(std::string(20, 't')),
         "Net: dropped malformed message from player 1: string of 20 bytes over cap 16"},
    };
    LogCapture log;
    // All go out on one reliable channel, so the server handles them in the order of the table.
    for (const auto& c : cases) SendCall(a, c.view, c.method, c.target, c.args, 1);
    // A marker behind them: once it is relayed, everything before it was handled.
    SendCall(a, Manager(), "Guarded", RpcTarget::Others, Int(0), 1);
    ASSERT_TRUE(PumpUntil([&] { return b.Heard("Guarded from=1"); }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_TRUE(log.Contains(c.log)) << log.Dump();
        EXPECT_FALSE(b.Heard(std::string(c.method) + " from=1"));
    }
    EXPECT_EQ(b.heard.size(), 2u);  // the creation and the marker
    EXPECT_EQ(Network::BufferedCount(), buffered);
    // rfind with position 0 matches at the start of a line only, so the sender and view at its end
    // do not matter.
    for (const char* ran : {"ServerOnly 1", "OnServer 2", "OwnerOnly 3", "ControllerOnly 4", "Secret 5"})
        for (const auto& line : PeerJournal()) EXPECT_NE(line.rfind(ran, 0), 0u) << line;

    // The controller itself may; a handler on the server may still refuse.
    SendCall(b, boxView, "ControllerOnly", RpcTarget::Others, Int(7), 1);
    // The server's handler runs for -8 and refuses it, so the journal has the line but nobody else
    // hears the call. The 9 that follows is accepted.
    SendCall(b, Manager(), "Guarded", RpcTarget::AllBuffered, Int(-8), 1);
    SendCall(b, Manager(), "Guarded", RpcTarget::AllBuffered, Int(9), 1);
    // The 9 was sent last, so once it has been relayed the -8 has been dealt with too.
    ASSERT_TRUE(PumpUntil([&] { return a.Heard("Guarded from=2"); }));
    EXPECT_TRUE(a.Heard("ControllerOnly from=2"));
    EXPECT_TRUE(Journal("Guarded -8 from=2 view=" + std::to_string(Manager().id)));
    EXPECT_EQ(std::count(a.heard.begin(), a.heard.end(), "Guarded from=2"), 1);
    // One more than before: the accepted 9. The refused -8 asked for buffering as well and must
    // leave nothing behind.
    EXPECT_EQ(Network::BufferedCount(), buffered + 1);
}

TEST_F(ServerRules, ClientCreationsAndDestroysAreChecked) {
    RawClient& a = Join();
    RawClient& b = Join();
    GameObject* hostBox = Network::Instantiate("probe_box", {0, 0, 0}, {1, 0, 0, 0}, 2);
    const NetworkViewID hostView = hostBox->GetComponent<NetworkView>()->viewID;
    LogCapture log;
    // Three creations that differ in one respect each: a template name that does not exist, view
    // ids from another player's range, and a proper one. x tells them apart in the journal.
    SendCreate(a, FirstViewOf(NetworkPlayer(1)), "../../etc/passwd", 1);
    SendCreate(a, FirstViewOf(NetworkPlayer(2)), "probe_box", 2);  // player 2's ids
    SendCreate(a, FirstViewOf(NetworkPlayer(1)), "probe_box", 3);
    std::vector<uint8_t> out;
    // Player 1 asks to destroy an object that the host owns.
    NetWriter(out).Destroy({hostView, 0});
    a.session.Send(NetworkPlayer(0), out, NetChannel::Reliable);
    ASSERT_TRUE(PumpUntil([&] { return b.Heard("create owner=1"); }));
    // The destroy was sent after the creation that was just waited for, so it needs some more
    // frames before its absence proves anything.
    Settle();
    EXPECT_TRUE(log.Contains("Net: refused creation of '../../etc/passwd' from player 1: no such template")) << log.Dump();
    EXPECT_TRUE(log.Contains("Net: refused creation of 'probe_box' from player 1: view ids outside its range"));
    EXPECT_TRUE(log.Contains(Format("Net: refused destroy of view {} from player 1: not its owner", hostView.id)));
    EXPECT_EQ(std::count(b.heard.begin(), b.heard.end(), "create owner=1"), 1);
    EXPECT_FALSE(b.Heard(Format("destroy view={}", hostView.id)));
    EXPECT_NE(Network::FindView(hostView), nullptr);
    // Owner and controller are the sender, whatever it wrote.
    const std::string created = Format("created x=3 view={} owner=1 controller=1 group=2", FirstViewOf(NetworkPlayer(1)));
    EXPECT_TRUE(Journal(created));

    // Its own object it may destroy: gone here, at the other client and from the buffer.
    const size_t buffered = Network::BufferedCount();
    // The vector still holds the refused destroy; it is emptied so that this packet carries the
    // new message alone.
    out.clear();
    NetWriter(out).Destroy({NetworkViewID(FirstViewOf(NetworkPlayer(1))), 0});
    a.session.Send(NetworkPlayer(0), out, NetChannel::Reliable);
    ASSERT_TRUE(PumpUntil([&] { return b.Heard(Format("destroy view={}", FirstViewOf(NetworkPlayer(1)))); }));
    EXPECT_EQ(Network::FindView(NetworkViewID(FirstViewOf(NetworkPlayer(1)))), nullptr);
    // The creation leaves the buffer along with its object, so a player who joins later is not
    // sent something that is gone.
    EXPECT_EQ(Network::BufferedCount(), buffered - 1);
}

// A template the server alone may create: a view without the clients' mark.
void MakeServerOnlyTemplate() {
    // The probe lets the journal show a "created x=1" line if a client's request for this template
    // were ever carried out.
    GameObject* fixed = Templates::Create("probe_fixed");
    fixed->AddComponent<NetworkView>();
    fixed->AddComponent<testing::PeerProbe>();
}

// Matches at the start of the line only. Callers end the prefix with a space so that "created x=1
// " does not also count "created x=10 ".
size_t CountStarting(const std::vector<std::string>& lines, const std::string& start) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

TEST_F(ServerRules, AClientCreatesOnlyWhatItsTemplateAllowsAndUpToItsCap) {
    MakeServerOnlyTemplate();
    // SetUp has already started the server, so the test needs the cap to be read when a creation
    // arrives and not just at the start.
    Network::settings().maxClientCreations = 2;
    RawClient& a = Join();
    RawClient& b = Join();
    const uint32_t first = FirstViewOf(NetworkPlayer(1));
    LogCapture log;
    // The refused template takes no place under the cap: x=2 and x=3 still fill both, and x=4 is
    // the first to go over.
    SendCreate(a, first, "probe_fixed", 1);
    SendCreate(a, first + 1, "probe_box", 2);
    SendCreate(a, first + 2, "probe_box", 3);
    SendCreate(a, first + 3, "probe_box", 4);  // past the cap, and again: one line
    SendCreate(a, first + 4, "probe_box", 5);
    // Sent last on the same channel, so its relay shows that the five creations before it have
    // been decided.
    SendCall(a, Manager(), "Guarded", RpcTarget::Others, Int(0), 1);
    ASSERT_TRUE(PumpUntil([&] { return b.Heard("Guarded from=1"); }));
    EXPECT_TRUE(log.Contains("Net: refused creation of 'probe_fixed' from player 1: clients may not create it")) << log.Dump();
    EXPECT_TRUE(log.Contains("Net: refused creation of 'probe_box' from player 1: at its cap of 2 live creations"));
    EXPECT_EQ(std::count_if(log.Lines().begin(), log.Lines().end(),
                            [](const LogLine& l) { return l.text.find("at its cap") != std::string::npos; }),
              1);
    EXPECT_EQ(std::count(b.heard.begin(), b.heard.end(), "create owner=1"), 2);
    // The two accepted creations; the marker went to Others without buffering and adds nothing.
    EXPECT_EQ(Network::BufferedCount(), 2u);
    for (const char* x : {"created x=1 ", "created x=4 ", "created x=5 "}) EXPECT_EQ(CountStarting(PeerJournal(), x), 0u) << x;
    EXPECT_EQ(CountStarting(PeerJournal(), "created x=3 "), 1u);

    // The cap is each client's own, and a creation that goes frees its place.
    SendCreate(b, FirstViewOf(NetworkPlayer(2)), "probe_box", 6);
    std::vector<uint8_t> out;
    // Frees the place of x=2. The creation of x=7 follows on the same reliable channel, so the
    // server sees the destroy first and has room again.
    NetWriter(out).Destroy({NetworkViewID(first + 1), 0});
    a.session.Send(NetworkPlayer(0), out, NetChannel::Reliable);
    SendCreate(a, first + 5, "probe_box", 7);
    // Two creations from before plus x=7 make three.
    ASSERT_TRUE(PumpUntil([&] { return std::count(b.heard.begin(), b.heard.end(), "create owner=1") == 3; }));
    EXPECT_TRUE(a.Heard("create owner=2"));
    EXPECT_EQ(CountStarting(PeerJournal(), "created x=7 "), 1u);
    // Two before, one from player 2, one destroyed and one added: 2 + 1 - 1 + 1 = 3.
    EXPECT_EQ(Network::BufferedCount(), 3u);
}

TEST_F(ServerRules, MalformedBytesAreDroppedWithTheirReason) {
    RawClient& a = Join();
    LogCapture log;
    std::vector<uint8_t> out;
    NetWriter w(out);
    w.Begin(NetMessageKind::Call);
    w.CallHeader(Manager(), "Chat", RpcTarget::All, NetworkPlayer(1), NetworkPlayer(0), 0, 1, 1);
    w.U8(static_cast<uint8_t>(NetArgType::String));
    // Announces 70000 bytes and sends none. The expected reason names the cap of 32768, so the
    // length must be judged before the missing bytes are looked for.
    w.Var(70000);  // and nothing behind it
    w.End();
    a.session.Send(NetworkPlayer(0), out, NetChannel::Reliable);
    // A call for a view that is gone is usual after a destroy: counted, not warned.
    SendCall(a, NetworkViewID(12345), "Chat", RpcTarget::All, Text("late"), 1);
    // The late call was sent after the malformed one, so when it is counted both have been
    // handled.
    ASSERT_TRUE(PumpUntil([] { return Network::stats().unknownView == 1; }));
    EXPECT_TRUE(log.Contains("Net: dropped malformed message from player 1: string of 70000 bytes over cap 32768")) << log.Dump();
    // The one warning is for the malformed message; the unknown view shows in the stats alone.
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
    EXPECT_TRUE(a.connected);
}

TEST_F(ServerRules, AHeldQueueOverItsCapDropsThatPeer) {
    RawClient& flood = Join();
    // From here on the server holds incoming messages instead of running them.
    Network::SetMessageQueueRunning(false);
    LogCapture log;
    // 16500 calls are 116 more than the cap of 16384.
    for (int i = 0; i < 16500; ++i) SendCall(flood, Manager(), "Chat", RpcTarget::All, Text("x"), 1);
    ASSERT_TRUE(PumpUntil([&] { return flood.disconnected; }));
    EXPECT_EQ(flood.reason, NetworkDisconnection::Kicked);
    EXPECT_TRUE(log.Contains("Net: held messages of player 1 are over the cap 16384; closing its connection"));
    // Nothing it sent runs once the queue goes on.
    Network::SetMessageQueueRunning(true);
    Settle();
    // Switching the queue on again must not play back what the dropped player had waiting.
    EXPECT_FALSE(Journal("Chat x from=1 view=" + std::to_string(Manager().id)));
}

TEST_F(ServerRules, ALeavingPlayersObjectsAndCallsGoAndGroupsTurnOffPerPlayer) {
    RawClient& leaver = Join();
    RawClient& stayer = Join();
    SendCreate(leaver, FirstViewOf(NetworkPlayer(1)), "probe_box", 1);
    SendCall(leaver, Manager(), "Chat", RpcTarget::OthersBuffered, Text("remember me"), 1);
    ASSERT_TRUE(PumpUntil([&] { return stayer.Heard("Chat from=1"); }));
    // One buffered creation and one buffered call, both from player 1.
    EXPECT_EQ(Network::BufferedCount(), 2u);
    // What the host does when a player leaves.
    Network::RemoveRPCs(NetworkPlayer(1));
    // The test makes these calls itself and the leaver's connection stays open, which is why it
    // can still send and listen further down.
    Network::DestroyPlayerObjects(NetworkPlayer(1));
    EXPECT_EQ(Network::BufferedCount(), 0u);
    ASSERT_TRUE(PumpUntil([&] { return stayer.Heard(Format("destroy view={}", FirstViewOf(NetworkPlayer(1)))); }));
    EXPECT_EQ(Network::FindView(NetworkViewID(FirstViewOf(NetworkPlayer(1)))), nullptr);

    // Receiving from player 2 in group 1 off: its calls there are dropped.
    Network::SetReceivingEnabled(NetworkPlayer(2), 1, false);
    SendCall(stayer, Manager(), "Chat", RpcTarget::All, Text("unheard"), 1);
    // A marker from the other client, whose group is still received.
    SendCall(leaver, Manager(), "Guarded", RpcTarget::Others, Int(1), 1);
    ASSERT_TRUE(PumpUntil([&] { return stayer.Heard("Guarded from=1"); }));
    // The two calls come from different clients and have no fixed order between them, so seeing
    // the marker does not yet prove that the Chat was handled.
    Settle();
    EXPECT_FALSE(Journal("Chat unheard from=2 view=" + std::to_string(Manager().id)));
    EXPECT_FALSE(leaver.Heard("Chat from=2"));

    // Sending to player 1 in group 1 off: the others still hear the host.
    Network::SetSendingEnabled(NetworkPlayer(1), 1, false);
    // Sent by the host itself, hence "from=0" in what the clients note down.
    testing::ManagerView()->RPC("Chat", RpcTarget::Others, "not for one");
    ASSERT_TRUE(PumpUntil([&] { return stayer.Heard("Chat from=0"); }));
    // The stayer may hear the call before the leaver would, so the leaver gets more frames before
    // its silence counts.
    Settle();
    EXPECT_FALSE(leaver.Heard("Chat from=0"));
}

TEST_F(ServerRules, APortInUseIsAnError) {
    NetSettings settings;
    settings.bindAddress = "127.0.0.1";
    // A session of its own beside the one inside Network, so one process can ask for the same port
    // twice.
    NetSession second(settings);
    LogCapture log;
    EXPECT_EQ(second.InitializeServer(4, Network::listenPort()), NetworkConnectionError::CreateSocketFailed);
    EXPECT_TRUE(log.Contains(Format("Net: cannot listen on 127.0.0.1:{}: address in use", Network::listenPort())));
}

// The game as a client of a raw server that may send anything.
class ClientRules : public testing::EngineTest {
protected:
    // The roles are turned round: Network is left unconnected for the test to join as a client,
    // and a bare NetSession plays the server.
    void SetUp() override {
        EngineTest::SetUp();
        Network::Reset();
        Network::settings().bindAddress = "127.0.0.1";
        // Half a second, so that giving up on a silent address fits well inside the 4 s of
        // PumpUntil.
        Network::settings().connectTimeoutMs = 500;
        testing::RegisterPeerTypes();
        testing::BuildPeerScene();
        PeerJournal().clear();
        NetSettings settings;
        settings.bindAddress = "127.0.0.1";
        server = std::make_unique<NetSession>(settings);
        ASSERT_EQ(server->InitializeServer(4, 0), NetworkConnectionError::NoError);
    }
    void TearDown() override {
        // The client side closes while the server it is connected to still exists.
        Network::Reset();
        server.reset();
        EngineTest::TearDown();
    }
    // Steps the game as a client and polls the raw server in the same round, since a handshake
    // needs both. It waits for a whole journal line, which is how the game's network events become
    // visible here.
    bool PumpUntil(const std::string& line) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (std::chrono::steady_clock::now() < end) {
            Frame::Step(1.0 / 60);
            server->Poll(quiet);
            server->Flush();
            if (Said(line)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    static bool Said(const std::string& line) {
        return std::find(PeerJournal().begin(), PeerJournal().end(), line) != PeerJournal().end();
    }
    // Counts the creations that reach the raw server.
    struct Quiet : NetSessionHandler {
        // OnPacket adds the result of a comparison, so each Create message counts 1 and any other
        // kind 0.
        int creations = 0;
        void OnPacket(NetworkPlayer, std::span<const uint8_t> packet, NetChannel) override {
            NetMessageSplitter split(packet);
            NetMessageKind kind;
            std::span<const uint8_t> body;
            while (split.Next(kind, body)) creations += kind == NetMessageKind::Create;
        }
    } quiet;
    std::unique_ptr<NetSession> server;
};

TEST_F(ClientRules, AHostRecordsAddressesAreTriedInTurnAndASecondConnectFails) {
    // Nothing answers on the first address; the second is the server.
    HostData host{"DK_coop", "World", "", {"127.0.0.2", "127.0.0.1"}, server->port(), 0, 4, false};
    // NoError means that the attempt has begun; which address answered is known only after the
    // frames that follow.
    ASSERT_EQ(Network::Connect(host), NetworkConnectionError::NoError);
    EXPECT_TRUE(PumpUntil("connected as 1"));
    EXPECT_GE(Network::GetAveragePing(NetworkPlayer(0)), 0);
    // The refusal arrives twice, as the return value here and as an event in the journal a little
    // later.
    EXPECT_EQ(Network::Connect("127.0.0.1", server->port()), NetworkConnectionError::AlreadyConnected);
    EXPECT_TRUE(PumpUntil("failed AlreadyConnected"));
    EXPECT_TRUE(Network::isClient());  // the first link is untouched
    // Moving on from the first address is not a failure while another is left to try.
    EXPECT_FALSE(Said("failed ConnectionFailed"));
}

TEST_F(ClientRules, AClientChecksAgainWhatTheServerSends) {
    Network::Connect("127.0.0.1", server->port());
    ASSERT_TRUE(PumpUntil("connected as 1"));
    LogCapture log;
    const NetworkViewID manager = testing::ManagerView()->viewID;
    // stampedSender is whatever the server claims, so the client can be shown a call that a
    // correct server would not have passed on. The only client is player 1.
    auto send = [&](const char* method, int32_t stampedSender, int32_t value) {
        std::vector<uint8_t> out;
        NetWriter w(out);
        w.Begin(NetMessageKind::Call);
        w.CallHeader(manager, method, RpcTarget::Others, NetworkPlayer(stampedSender), NetworkPlayer(0), 0, 1, 1);
        w.Arg(value);
        w.End();
        server->Send(NetworkPlayer(1), out, NetChannel::Reliable);
    };
    send("ServerOnly", 2, 1);  // a server-only call said to come from player 2
    send("OnServer", 0, 2);    // meant to run only on the server
    send("ServerOnly", 0, 3);
    // The good call was sent last on a reliable channel, so when it runs the two before it have
    // been refused or run already.
    ASSERT_TRUE(PumpUntil(Format("ServerOnly 3 from=0 view={}", manager.id)));
    EXPECT_TRUE(log.Contains("Net: refused 'ServerOnly' from player 2: only the server may send it")) << log.Dump();
    EXPECT_TRUE(log.Contains("Net: refused 'OnServer' from player 0: it runs only on the server"));
    EXPECT_FALSE(Said(Format("ServerOnly 1 from=2 view={}", manager.id)));
    EXPECT_FALSE(Said(Format("OnServer 2 from=0 view={}", manager.id)));
}

TEST_F(ClientRules, AClientRefusesItsOwnCreationFirstAndKeepsNoCopy) {
    MakeServerOnlyTemplate();
    // The client reads this setting itself, so it can refuse without asking the server.
    Network::settings().maxClientCreations = 1;
    Network::Connect("127.0.0.1", server->port());
    ASSERT_TRUE(PumpUntil("connected as 1"));
    LogCapture log;
    EXPECT_EQ(Network::Instantiate("probe_fixed", {1, 0, 0}, {1, 0, 0, 0}, 2), nullptr);
    // Takes the one place under the cap, so the next attempt at x=3 is over it.
    GameObject* mine = Network::Instantiate("probe_box", {2, 0, 0}, {1, 0, 0, 0}, 2);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(Network::Instantiate("probe_box", {3, 0, 0}, {1, 0, 0, 0}, 2), nullptr);
    EXPECT_TRUE(log.Contains("Net: refused creation of 'probe_fixed' from player 1: clients may not create it")) << log.Dump();
    EXPECT_TRUE(log.Contains("Net: refused creation of 'probe_box' from player 1: at its cap of 1 live creations"));
    // A refused creation must not leave even a local object behind.
    for (const char* x : {"created x=1 ", "created x=3 "}) EXPECT_EQ(CountStarting(PeerJournal(), x), 0u) << x;
    // Its own destroy frees the place.
    Network::Destroy(mine);
    EXPECT_NE(Network::Instantiate("probe_box", {4, 0, 0}, {1, 0, 0, 0}, 2), nullptr);
    // Reliable and in order: once the second is in, a refused one sent before it would be too.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // `after` starts to grow once two creations have arrived, which gives a third 20 more rounds
    // to show up. The 3 s limit ends the loop if the second never comes.
    for (int after = 0; after < 20 && std::chrono::steady_clock::now() < end; after += quiet.creations >= 2) {
        Frame::Step(1.0 / 60);
        server->Poll(quiet);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(quiet.creations, 2);  // the refused ones never left
}

// Scene views count the same on every peer: (build index, order in the file).
TEST(NetworkSceneViews, IdsComeFromTheLevelAndTheOrderInItsFile) {
    testing::TempDir content;
    // The place in this list is the build index: menu is 0, field is 1.
    content.Write("scenes/build.json", R"({"scenes": ["menu", "field"]})");
    const char* scene = R"({"objects": [
        {"name": "A", "components": [{"type": "NetworkView"}]},
        {"name": "Plain"},
        {"name": "B", "components": [{"type": "NetworkView", "group": 3}]}]})";
    // Both levels get the same text, so any difference in the ids comes from the level's index.
    content.Write("scenes/menu.json", scene);
    content.Write("scenes/field.json", scene);
    // There is no fixture around this test, so it clears frame and network state itself, here and
    // at the end.
    Frame::ResetAll();
    Network::Reset();
    testing::RegisterPeerTypes();
    Application::SetContentPath(content.path());
    struct Case {
        const char* level;
        uint32_t a, b;
    };
    // The index sits above the low 16 bits: field's views are the base plus 65536 and 65537,
    // menu's the base plus 0 and 1. "Plain" has no NetworkView and takes no number, so B is 1 and
    // not 2.
    const Case cases[] = {
        {"field", kSceneViewBase | 1u << 16 | 0, kSceneViewBase | 1u << 16 | 1},
        {"menu", kSceneViewBase | 0, kSceneViewBase | 1},
        {"field", kSceneViewBase | 1u << 16 | 0, kSceneViewBase | 1u << 16 | 1},  // again: the same ids
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // The content path and the component types must be in place by now, as the level file is
        // found through the one and built from the other.
        ASSERT_TRUE(Level::LoadNow(c.level));
        NetworkView* a = Network::FindView(NetworkViewID(c.a));
        NetworkView* b = Network::FindView(NetworkViewID(c.b));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->gameObject()->name, "A");
        EXPECT_EQ(b->gameObject()->name, "B");
        EXPECT_EQ(b->group, 3);
        EXPECT_EQ(a->owner, NetworkPlayer(0));
    }
    Frame::ResetAll();
    Network::Reset();
}

TEST(NetworkOffline, CallsAndCreationsRunOnlyTheirLocalPart) {
    testing::TempDir temp;
    Frame::ResetAll();
    Network::Reset();
    testing::RegisterPeerTypes();
    testing::BuildPeerScene();
    PeerJournal().clear();
    NetworkView* manager = testing::ManagerView();
    // With no connection there are no others, so this call runs nowhere; the next one includes the
    // caller and does run.
    manager->RPC("Chat", RpcTarget::Others, "nobody");
    manager->RPC("Chat", RpcTarget::All, "me");
    EXPECT_EQ(PeerJournal().size(), 2u);  // the probe and the second ear
    EXPECT_TRUE(std::find(PeerJournal().begin(), PeerJournal().end(), "Chat me from=0 view=" + std::to_string(manager->viewID.id)) !=
                PeerJournal().end());
    GameObject* placed = Network::Instantiate("probe_box", {4, 0, 0}, {1, 0, 0, 0}, 2);
    ASSERT_NE(placed, nullptr);
    NetworkView* view = placed->GetComponent<NetworkView>();
    EXPECT_TRUE(view->isMine());
    // Kept apart because the view must not be read once its object has been destroyed.
    const NetworkViewID id = view->viewID;
    EXPECT_EQ(Network::FindView(id), view);
    Network::Destroy(placed);
    // The lookup comes after a full frame, so the test does not demand that the view is gone the
    // moment Destroy returns.
    Frame::Step(1.0 / 60);
    EXPECT_EQ(Network::FindView(id), nullptr);
    // An unknown template name is refused offline as well.
    EXPECT_EQ(Network::Instantiate("../secret", {}, {1, 0, 0, 0}, 0), nullptr);
    Frame::ResetAll();
}

}  // namespace
}  // namespace dravik
