// The shared world's rules that need no second peer: the wire form of chunk
// data, the whole-reply check, the open-request set, the forward range and
// the edits a host refuses. The peers themselves are in sync_test.cpp.
#include "engine/core/frame.h"
#include "engine/core/log.h"
#include "engine/core/stopwatch.h"
#include "engine/core/time.h"
#include "engine/net/net_session.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "tests/world/world_fixture.h"
#include "world/chunk_data_files.h"
#include "world/chunk_manager.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "world/connection_initializer.h"
#include "world/engine.h"
#include "world/kubrel_client.h"
#include "world/kubrel_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace dravik::testing {
namespace {

class SyncRules : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        LoadStarterBlocks();
        network = GameObject::Create("network");
        server = network->AddComponent<KubrelServer>();
        client = network->AddComponent<KubrelClient>();
        KubrelClient::OpenRequests.clear();
        Chunk::CurrentChunkDataRequests = 0;
    }
    void TearDown() override {
        KubrelClient::OpenRequests.clear();
        KubrelServer::HasLiveCharacter = nullptr;
        WorldTest::TearDown();
    }
    // Pairs of (count, id) as the host would send them.
    static NetBytes Pairs(std::initializer_list<std::pair<int, int>> pairs) {
        std::u16string text;
        for (auto [count, id] : pairs) text += {static_cast<char16_t>(count), static_cast<char16_t>(id)};
        return KubrelServer::GetBytes(text);
    }
    // A chunk manager on a world object, for the host's data-only chunks.
    void UseManager() {
        GameObject* world = GameObject::Create("World");
        ChunkManager* manager = world->AddComponent<ChunkManager>();
        manager->ChunkObject = chunkTemplate;
        Engine::ChunkManagerInstance = manager;
    }
    GameObject* network = nullptr;
    KubrelServer* server = nullptr;
    KubrelClient* client = nullptr;
};

TEST_F(SyncRules, ChunkDataTravelsAsLittleEndianCodeUnits) {
    Chunk* air = MakeChunk({0, 5, 0});
    EXPECT_EQ(KubrelServer::GetBytes(ChunkDataFiles::CompressData(*air)), (NetBytes{0x00, 0x10, 0x00, 0x00}));
    const std::u16string text = {u'\x1234', u'\xD7FF', u'\x0001'};
    const NetBytes bytes = KubrelServer::GetBytes(text);
    EXPECT_EQ(bytes, (NetBytes{0x34, 0x12, 0xFF, 0xD7, 0x01, 0x00}));
    EXPECT_EQ(KubrelClient::GetString(bytes), text);
}

TEST_F(SyncRules, AReplyIsCheckedWholeBeforeItTouchesTheChunk) {
    const int volume = 16 * 16 * 16;
    struct Case {
        const char* what;
        NetBytes bytes;
        const char* why;  // empty: taken
    };
    NetBytes tooLong(4 * volume + 4, 0);
    const Case cases[] = {
        {"all air", Pairs({{volume, 0}}), ""},
        {"two runs", Pairs({{volume - 1, 3}, {1, 100}}), ""},
        {"odd length", {0x00, 0x10, 0x00}, "odd length"},
        {"past 4 S^3 bytes", tooLong, "longer than the chunk can need"},
        {"a half pair", {0x00, 0x10}, "a count without its block id"},
        {"a run of 0", Pairs({{0, 1}, {volume, 0}}), "a run of 0 blocks"},
        {"short", Pairs({{volume - 1, 0}}), "runs short of the chunk"},
        {"past the end", Pairs({{volume, 0}, {1, 0}}), "runs past the end of the chunk"},
        {"empty", {}, "runs short of the chunk"},
        {"id past the table", Pairs({{volume, 101}}), "unknown block id"},
        {"not-loaded id", Pairs({{volume, 65535}}), "unknown block id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KubrelClient::CheckChunkData(c.bytes, 16), c.why);
    }

    // A refused reply leaves the chunk as it was, not done, and says which and how long.
    Chunk* chunk = MakeChunk({1, 0, -2});
    chunk->VoxelsDone = false;
    chunk->SetVoxelSimple(0, 0, 0, 7);
    KubrelClient::OpenRequests.insert(chunk->ChunkIndex);
    {
        LogCapture log;
        client->ReceiveVoxelData(1, 0, -2, Pairs({{volume - 1, 3}}));
        EXPECT_TRUE(log.ContainsPart("KubrelClient: Refused the data of chunk 1,0,-2 (4 bytes): runs short of the chunk."));
    }
    EXPECT_EQ(chunk->GetVoxelSimple(0, 0, 0), 7);
    EXPECT_EQ(chunk->GetVoxelSimple(1, 0, 0), 0);
    EXPECT_FALSE(chunk->VoxelsDone);
    EXPECT_EQ(Chunk::CurrentChunkDataRequests, 0) << "a refused answer still closes its request";

    client->ReceiveVoxelData(1, 0, -2, Pairs({{1, 5}, {volume - 1, 3}}));
    EXPECT_TRUE(chunk->VoxelsDone);
    EXPECT_FALSE(chunk->Empty);
    EXPECT_EQ(chunk->GetVoxelSimple(0, 0, 0), 5);
    EXPECT_EQ(chunk->GetVoxelSimple(15, 15, 15), 3);
}

TEST_F(SyncRules, AnAnswerClosesItsRequestEvenWhenTheChunkIsGone) {
    KubrelClient::OpenRequests = {Index(4, 0, 4), Index(5, 0, 4)};
    Chunk::CurrentChunkDataRequests = 2;
    client->ReceiveVoxelData(4, 0, 4, Pairs({{4096, 0}}));
    EXPECT_EQ(Chunk::CurrentChunkDataRequests, 1);
    EXPECT_FALSE(KubrelClient::OpenRequests.contains(Index(4, 0, 4)));
    // An answer nobody asked for changes no count.
    client->ReceiveVoxelData(9, 0, 9, Pairs({{4096, 0}}));
    EXPECT_EQ(Chunk::CurrentChunkDataRequests, 1);
}

TEST_F(SyncRules, EditsForAChunkWithoutDataWaitForTheReply) {
    Chunk* chunk = MakeChunk({0, 0, 0});
    chunk->VoxelsDone = false;
    client->ReceivePlaceBlock(NetworkPlayer(1), 1, 1, 1, 0, 0, 0, 5);
    client->ReceiveChangeBlock(NetworkPlayer(1), 1, 1, 2, 0, 0, 0, 5);
    EXPECT_EQ(chunk->GetVoxelSimple(1, 1, 1), 0);
    EXPECT_EQ(chunk->GetVoxelSimple(1, 1, 2), 0);
    chunk->VoxelsDone = true;
    client->ReceivePlaceBlock(NetworkPlayer(1), 1, 1, 1, 0, 0, 0, 5);
    EXPECT_EQ(chunk->GetVoxelSimple(1, 1, 1), 5);
    // Outside the chunk it would land in a neighbour here and nowhere on the host.
    MakeChunk({1, 0, 0})->VoxelsDone = true;
    LinkAll();
    client->ReceivePlaceBlock(NetworkPlayer(1), 16, 1, 1, 0, 0, 0, 5);
    EXPECT_EQ(ChunkManager::GetChunkComponent(1, 0, 0)->GetVoxelSimple(0, 1, 1), 0);
}

TEST_F(SyncRules, TheForwardCubeCoversWhatAClientHolds) {
    // R = max(ceil(1.3 r), r + D) + 1, r clamped to [0, spawn distance].
    struct Case {
        int spawn, despawn;
        std::optional<int> reported;
        int R;
    };
    const Case cases[] = {
        {2, 1, 2, 4}, {3, 1, 3, 5}, {4, 1, 4, 7}, {8, 1, 8, 12}, {8, 4, 8, 13},
        {8, 1, std::nullopt, 12},  // no range reported: the spawn distance
        {4, 1, 100, 7},            // more than the host spawns: clamped
        {4, 1, -3, 2},             // negative: 0, then the margin and the ring
    };
    const NetworkPlayer p(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.spawn << " " << c.despawn << " " << c.reported.value_or(-99));
        Engine::ChunkSpawnDistance = c.spawn;
        Engine::ChunkDespawnDistance = c.despawn;
        server->ResetPlayerData();
        EXPECT_TRUE(server->IsWithinRange(p, {1000, 0, 0})) << "no position yet: in range";
        if (c.reported) server->PlayerChunkSpawnDistances[p] = *c.reported;
        server->PlayerPositions[p] = Index(10, 0, -10);
        EXPECT_EQ(server->ForwardRange(p), c.R);
        EXPECT_TRUE(server->IsWithinRange(p, {10 + c.R, -c.R, -10 - c.R}));
        EXPECT_FALSE(server->IsWithinRange(p, {10 + c.R + 1, 0, -10}));
        EXPECT_FALSE(server->IsWithinRange(p, {10, c.R + 1, -10}));
    }
    // Far-apart numbers do not wrap into range.
    server->PlayerPositions[p] = Index(INT32_MAX, 0, 0);
    EXPECT_FALSE(server->IsWithinRange(p, {INT32_MIN, 0, 0}));
}

TEST_F(SyncRules, TheHostServesEachClientInTurnWithinTheFrameBudget) {
    Network::settings().bindAddress = "127.0.0.1";
    ASSERT_EQ(Network::InitializeServer(4, 0, false), NetworkConnectionError::NoError);
    network->AddComponent<NetworkView>();
    UseManager();
    Engine::TargetFPS = 60;
    Engine::ChunkSpawnDistance = 4;
    Engine::HeightRange = 2;
    Clock::UseTestClock(0);
    Frame::Step();  // the manager starts and sets its budget

    const NetworkPlayer one(1), two(2);
    auto ask = [&](NetworkPlayer p, int x) { server->SendVoxelData(p, x, 0, 0, {p, NetworkViewID(1)}); };
    for (int x : {10, 11, 12, 13}) ask(one, x);
    for (int x : {20, 21, 20}) ask(two, x);  // the repeat waits as one
    ask(two, 22);
    ask(one, 10);
    EXPECT_EQ(server->QueuedRequests(one), 4u);
    EXPECT_EQ(server->QueuedRequests(two), 3u);

    // Frames whose budget input and physics already used: one request per client each.
    const int hook = Frame::AddHook(FramePhase::Input, [] { Clock::AdvanceTestClock(0.030); });
    const std::vector<std::vector<int>> served = {{10, 20}, {11, 21}, {12, 22}, {13}};
    for (const auto& frame : served) {
        const int64_t before = KubrelServer::Stats.requestsServed;
        Frame::Step();
        EXPECT_EQ(KubrelServer::Stats.requestsServed - before, static_cast<int64_t>(frame.size()));
        for (int x : frame) EXPECT_NE(ChunkManager::GetChunkComponent(x, 0, 0), nullptr) << "chunk " << x;
    }
    Frame::RemoveHook(hook);
    // With the budget free, a whole queue goes in one frame.
    for (int x : {30, 31, 32, 33, 34}) ask(one, x);
    Frame::Step();
    EXPECT_EQ(server->QueuedRequests(one), 0u);
    for (int x : {30, 31, 32, 33, 34}) EXPECT_NE(ChunkManager::GetChunkComponent(x, 0, 0), nullptr);
    Network::Reset();
    Clock::UseRealClock();
}

// A client of its own: what chunk replies and edits reach it, in order, as
// "method chunkx".
struct Listener final : NetSessionHandler {
    NetSession session;
    bool joined = false;
    std::vector<std::string> heard;
    void OnConnectedToServer() override { joined = true; }
    void OnPacket(NetworkPlayer, std::span<const uint8_t> packet, NetChannel) override {
        NetMessageSplitter split(packet);
        NetMessageKind kind;
        std::span<const uint8_t> body;
        DecodedCall call;
        while (split.Next(kind, body)) {
            if (kind != NetMessageKind::Call || DecodeCall(body, call)) continue;
            const size_t at = call.method == "ReceiveVoxelData" ? 0 : 4;  // the chunk's x
            int32_t x = 0;
            if (call.argCount > at) std::memcpy(&x, call.args[at].data, sizeof x);
            heard.push_back(std::string(call.method) + " " + std::to_string(x));
        }
    }
    void Pump() { session.Poll(*this), session.Flush(); }
};

TEST_F(SyncRules, AnEditWaitsBehindTheReplyOfItsChunkAndEveryLaterEditBehindIt) {
    Network::settings().bindAddress = "127.0.0.1";
    ASSERT_EQ(Network::InitializeServer(4, 0, false), NetworkConnectionError::NoError);
    network->AddComponent<NetworkView>();
    UseManager();
    Engine::ChunkSpawnDistance = 4;
    Engine::HeightRange = 2;
    Listener client;
    ASSERT_EQ(client.session.Connect("127.0.0.1", Network::listenPort()), NetworkConnectionError::NoError);
    const auto frames = [&](int n, bool reads) {
        for (int i = 0; i < n; ++i) {
            Frame::Step();
            if (reads) client.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    const double joinBy = Time::WallClock() + 5;
    while (!(client.joined && Network::connections().size() == 1) && Time::WallClock() < joinBy) frames(1, true);
    ASSERT_EQ(Network::connections().size(), 1u);
    frames(10, true);
    const NetworkPlayer p = Network::connections()[0];
    const NetworkPlayer host = Network::player();
    const auto edit = [&](int chunkx) { server->DistributeChange(host, 1, 1, 1, chunkx, 0, 0, 5, false); };

    // An edit to a chunk with no reply on its way goes at once.
    edit(7);
    EXPECT_EQ(server->HeldEdits(p), 0u);
    frames(1, true);

    // The client stops reading: the reply for chunk 3 goes out but is not
    // acknowledged, so an edit to chunk 3 waits, and the edit to chunk 7
    // after it waits behind it.
    server->SendVoxelData(p, 3, 0, 0, {p, NetworkViewID(1)});
    frames(1, false);
    const size_t lane = KubrelServer::LaneOf({3, 0, 0});
    ASSERT_GT(Network::BulkQueued(p, lane), Network::BulkAcknowledged(p, lane));
    edit(3);
    edit(7);
    EXPECT_EQ(server->HeldEdits(p), 2u);
    frames(20, false);
    EXPECT_EQ(server->HeldEdits(p), 2u) << "still unacknowledged";

    const double by = Time::WallClock() + 5;
    while ((server->HeldEdits(p) > 0 || client.heard.size() < 4) && Time::WallClock() < by) frames(1, true);
    EXPECT_EQ(server->HeldEdits(p), 0u);
    const std::vector<std::string> order = {"ReceivePlaceBlock 7", "ReceiveVoxelData 3", "ReceivePlaceBlock 3",
                                            "ReceivePlaceBlock 7"};
    EXPECT_EQ(client.heard, order);

    // Once acknowledged, the chunk holds nothing back.
    edit(3);
    EXPECT_EQ(server->HeldEdits(p), 0u);
    client.session.Disconnect();
    Network::Reset();
}

TEST_F(SyncRules, WithSavingOffTheHostKeepsEveryChunkHoldingAnEdit) {
    UseManager();
    Engine::SaveVoxelData = false;
    Engine::ChunkTimeout = 1.f;
    Engine::EnableChunkTimeout = true;
    server->ApplyOnServer(1, 2, 3, 40, 0, 40, 13, false);
    GameObject* fetched = ChunkManager::SpawnChunkFromServer(-40, 0, 40);
    Chunk* edited = ChunkManager::GetChunkComponent(40, 0, 40);
    ASSERT_TRUE(edited && fetched);
    EXPECT_EQ(edited->GetVoxelSimple(1, 2, 3), 13);
    for (int i = 0; i < 120; ++i) Frame::Step(1.0 / 30.0);  // four seconds, past the timeout
    EXPECT_EQ(ChunkManager::GetChunkComponent(-40, 0, 40), nullptr) << "a fetched chunk still times out";
    // Nor does a spawn sequence passing by take it.
    edited->FlagToRemove();
    Frame::Step(1.0 / 30.0);
    ASSERT_EQ(ChunkManager::GetChunkComponent(40, 0, 40), edited);
    EXPECT_EQ(edited->GetVoxelSimple(1, 2, 3), 13);
}

TEST_F(SyncRules, AHostStartedBeforeTheLevelGetsItsNetworkObjectOnTheFirstFrame) {
    // The menu started the server; the level's initializer, whatever it
    // was set to do, makes the shared world's object once.
    RegisterNetTypes();
    Scene::DestroyImmediate(network);
    Engine::KubrelNetwork = nullptr;
    Engine::EnableMultiplayer = true;
    Network::settings().bindAddress = "127.0.0.1";
    ASSERT_EQ(Network::InitializeServer(4, 0, false), NetworkConnectionError::NoError);
    for (bool startServer : {false, true}) {
        SCOPED_TRACE(startServer);
        GameObject* go = GameObject::Create("Connection");
        auto* init = go->AddComponent<ConnectionInitializer>();
        init->KubrelNetworkPrefab = Templates::Find("kubrel_network");
        init->StartServerOnAwake = startServer;
        LogCapture log;
        Frame::Step();
        ASSERT_TRUE(Engine::KubrelNetwork);
        EXPECT_NE(Engine::KubrelNetwork->GetComponent<KubrelServer>(), nullptr);
        EXPECT_NE(Engine::KubrelNetwork->GetComponent<KubrelClient>(), nullptr);
        EXPECT_TRUE(log.Contains("KubrelServer: Server initialized."));
        EXPECT_FALSE(init->enabled());
        Scene::DestroyImmediate(Engine::KubrelNetwork.get());
        Scene::DestroyImmediate(go);
    }
    Network::Reset();
}

}  // namespace
}  // namespace dravik::testing
