// What a host's characters cost it and every client's link: 64 initialised
// characters walking on the host, each streaming its position and its
// health every frame as a game does, and two clients on loopback that take
// what arrives and tally it by call. The clients poll on a thread of their
// own, as other machines would, so a frame's time is the host's alone.
#include "characters/character_kinds.h"
#include "characters/characters_types.h"
#include "characters/motor/character_motor.h"
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/net/net_codec.h"
#include "engine/net/net_session.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_types.h"
#include "game/game_manager.h"
#include "registry/dravik.h"

#include <benchmark/benchmark.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace dravik {
namespace {

constexpr int kCharacters = 64;
constexpr int kClients = 2;
constexpr int kFramesPerIteration = 60;
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr float kSpacing = 2.f;  // metres between characters in the grid

// Messages and their bytes (length and kind included) by call name; what
// is not a call counts under its kind.
struct Tally {
    std::string name;
    uint64_t messages = 0;
    uint64_t bytes = 0;
};

struct CountingClient final : NetSessionHandler {
    NetSession session;
    bool joined = false;
    std::vector<Tally> tallies;
    uint64_t packets = 0;
    uint64_t packetBytes = 0;

    CountingClient() : session(Loopback()) {}
    static NetSettings Loopback() {
        NetSettings s;
        s.bindAddress = "127.0.0.1";
        return s;
    }
    void OnConnectedToServer() override { joined = true; }
    void OnPacket(NetworkPlayer, std::span<const uint8_t> packet, NetChannel) override {
        ++packets;
        packetBytes += packet.size();
        NetMessageSplitter split(packet);
        NetMessageKind kind;
        std::span<const uint8_t> body;
        DecodedCall call;
        while (split.Next(kind, body)) {
            const bool isCall = kind == NetMessageKind::Call && !DecodeCall(body, call);
            Tally& t = Of(isCall ? call.method : kind == NetMessageKind::Call ? "(malformed)" : "(not a call)");
            ++t.messages;
            t.bytes += split.lastFrame().size();
        }
    }
    Tally& Of(std::string_view name) {
        for (Tally& t : tallies)
            if (t.name == name) return t;
        return tallies.emplace_back(Tally{std::string(name)});
    }
    void Forget() {
        tallies.clear();
        packets = packetBytes = 0;
    }
};

// The clients' own thread: it connects them, then takes what arrives until
// told to stop. `forget` asks it to start counting afresh.
class ClientThread {
public:
    explicit ClientThread(int port) {
        thread = std::thread([this, port] {
            for (auto& c : clients) {
                c = std::make_unique<CountingClient>();
                c->session.Connect("127.0.0.1", port);
            }
            while (!stop.load()) {
                if (forget.exchange(false))
                    for (auto& c : clients) c->Forget();
                int joinedNow = 0;
                for (auto& c : clients) {
                    c->session.Poll(*c);
                    c->session.Flush();
                    joinedNow += c->joined;
                }
                joined.store(joinedNow);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            for (auto& c : clients) c->session.Disconnect();
        });
    }
    ~ClientThread() { Stop(); }
    void Stop() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
    std::atomic<int> joined{0};
    std::atomic<bool> forget{false};
    // Read only after Stop.
    std::unique_ptr<CountingClient> clients[kClients];

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

PlayerCharacter* Walker(int i) {
    GameObject* go = GameObject::Create("Player" + std::to_string(i));
    go->transform()->SetPosition({(i % 8) * kSpacing, 0.f, (i / 8) * kSpacing});
    NetworkView* view = go->AddComponent<NetworkView>();
    // Ids from the host's own range, as its networked creations get them;
    // the host drives these itself and streams them.
    view->SetViewID(NetworkViewID(FirstViewOf(NetworkPlayer(0)) + static_cast<uint32_t>(i)));
    view->controller = NetworkPlayer(0);
    go->AddComponent<CharacterController>();
    go->AddComponent<CharacterMotor>();
    PlayerCharacter* character = go->AddComponent<PlayerCharacter>();
    character->ID = "0";
    character->Team = i % 2 ? "red" : "blue";
    return character;
}

// The host's frames until `done` holds, or a few seconds of wall time.
template <typename Done>
bool FramesUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Frame::Step(kFrameSeconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Frames with every client keeping up, until nothing in flight is left.
void Settle() {
    for (int i = 0; i < 20; ++i) {
        Frame::Step(kFrameSeconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void Report(benchmark::State& state, ClientThread& link) {
    // Per client, summed over both: every character's stream is one update.
    std::vector<Tally> all;
    uint64_t packets = 0, packetBytes = 0;
    for (auto& c : link.clients) {
        packets += c->packets;
        packetBytes += c->packetBytes;
        for (const Tally& t : c->tallies) {
            auto it = std::find_if(all.begin(), all.end(), [&](const Tally& a) { return a.name == t.name; });
            if (it == all.end()) all.push_back(t);
            else it->messages += t.messages, it->bytes += t.bytes;
        }
    }
    // One update of a character: one message of each of its calls.
    double perCharacterUpdate = 0.0;
    uint64_t messages = 0, mostOfOneCall = 0;
    for (const Tally& t : all) {
        const double each = static_cast<double>(t.bytes) / static_cast<double>(t.messages);
        state.counters["B_" + t.name] = each;
        perCharacterUpdate += each;
        messages += t.messages;
        mostOfOneCall = std::max(mostOfOneCall, t.messages);
    }
    state.counters["B_per_character_update"] = perCharacterUpdate;
    const double seconds = static_cast<double>(state.iterations()) * kFramesPerIteration * kFrameSeconds;
    // Session payload: ENet's and UDP's headers come on top, once a packet.
    state.counters["B_per_s_per_client"] = static_cast<double>(packetBytes) / kClients / seconds;
    state.counters["updates_per_s_per_character"] = static_cast<double>(mostOfOneCall) / kClients / seconds / kCharacters;
    state.counters["messages_per_packet"] = packets ? static_cast<double>(messages) / static_cast<double>(packets) : 0.0;
    state.counters["stream_rate_hz"] = Network::settings().stateStreamRate;
}

void BM_CharacterStateStreams64(benchmark::State& state) {
    Frame::ResetAll();
    Log::printToStderr = false;
    static bool registered = false;
    if (!registered) {
        RegisterPhysicsTypes(), RegisterNetTypes(), RegisterCharacterTypes();
        Types::Register<GameManager>();  // Dravik::Fill finds services by their type's name
        registered = true;
    }
    // The stream clock follows the frames: a second of game is a second of streams.
    Time::SetManualClock(true);
    Time::SetFixedDeltaTime(0.02f);
    Physics::ResetWorld();
    Network::Reset();
    Network::settings().bindAddress = "127.0.0.1";
    GameObject* ground = GameObject::Create("Ground");
    ground->transform()->SetPosition({0.f, -0.5f, 0.f});
    ground->AddComponent<BoxCollider>()->size = {400.f, 1.f, 400.f};
    // The game manager says who the local player is: the host, "0", whose
    // characters these all are, so the host drives and streams every one.
    GameObject* manager = GameObject::Create("Manager");
    manager->AddComponent<NetworkView>()->SetViewID(NetworkViewID(kSceneViewBase + 1));
    manager->AddComponent<GameManager>()->PlayerID = "0";
    Dravik::Fill();
    std::vector<PlayerCharacter*> walkers;
    for (int i = 0; i < kCharacters; ++i) walkers.push_back(Walker(i));
    if (Network::InitializeServer(kClients + 2, 0, false) != NetworkConnectionError::NoError) {
        state.SkipWithError("no server socket");
        return;
    }
    for (PlayerCharacter* w : walkers) w->InitializeData();
    ClientThread link(Network::listenPort());
    if (!FramesUntil([&] { return link.joined.load() == kClients && Network::connections().size() == kClients; })) {
        state.SkipWithError("the clients did not both join");
        return;
    }
    Settle();
    link.forget = true;
    while (link.forget.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    float way = 1.f;
    for (auto _ : state) {
        // Back and forth across the yard, so nobody walks off the ground.
        for (PlayerCharacter* w : walkers) w->MoveTo({0.f, 0.f, way});
        way = -way;
        for (int f = 0; f < kFramesPerIteration; ++f) Frame::Step(kFrameSeconds);
    }
    // They walk: the motor's speed at the end, 0.7 m/s when all is well.
    double speed = 0.0;
    for (const PlayerCharacter* w : walkers) speed += glm::length(w->Velocity());
    state.counters["walk_m_per_s"] = speed / kCharacters;
    state.counters["per_frame"] = benchmark::Counter(kFramesPerIteration, benchmark::Counter::kIsIterationInvariantRate |
                                                                               benchmark::Counter::kInvert);
    // What is still in flight arrives without frames being counted: the
    // bytes are divided by the game time the timed frames covered.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    link.Stop();
    Report(state, link);
    Network::Reset();
    Frame::ResetAll();
    Dravik::Clear();
}
BENCHMARK(BM_CharacterStateStreams64)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dravik
