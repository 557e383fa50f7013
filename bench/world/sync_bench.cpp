// The shared world's hot paths: one chunk served from the host's packing to
// the client's checked unpacking, and one edit from its arrival on the host
// to its sends to 32 real loopback peers.
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/type_info.h"
#include "engine/net/net_codec.h"
#include "engine/net/net_session.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "world/chunk.h"
#include "world/chunk_data_files.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/kubrel_client.h"
#include "world/kubrel_server.h"
#include "world/terrain_generator.h"
#include "world/world_types.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/quaternion.hpp>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace dravik {
namespace {

// With seed 1234 the surface crosses every column of this chunk.
const Index kSurfaceChunk(0, 1, 0);

// A world with a manager, a generating chunk template and the network object's components.
GameObject* SetUpWorld() {
    Frame::ResetAll();
    Log::printToStderr = false;
    static bool registered = false;
    if (!registered) RegisterWorldTypes(), RegisterNetTypes(), registered = true;
    ChunkManager::Chunks.clear();
    ChunkDataFiles::ResetCaches();
    Engine::ChunkSideLength = 16;
    Engine::SquaredSideLength = 256;
    Engine::ChunkSpawnDistance = 8;
    Engine::ChunkDespawnDistance = 1;
    Engine::HeightRange = 4;
    Engine::ChunkScale = glm::vec3(1.f);
    Engine::WorldSeed = 1234;
    Engine::SaveVoxelData = false;
    Engine::EnableMultiplayer = true;
    Engine::MultiplayerTrackPosition = true;
    Engine::Blocks = BlockTable::FromBlockTemplates(kStarterBlockIds);
    Random::InitState(7);
    GameObject* t = Templates::Create("bench_chunk");
    t->AddComponent<Chunk>();
    t->AddComponent<ExampleTerrainGeneratorWithTrees>();
    GameObject* world = GameObject::Create("World");
    ChunkManager* manager = world->AddComponent<ChunkManager>();
    manager->ChunkObject = t;
    Engine::ChunkManagerInstance = manager;
    return t;
}

GameObject* MakeNetworkObject() {
    GameObject* network = GameObject::Create("network");
    network->AddComponent<NetworkView>();
    network->AddComponent<KubrelServer>();
    network->AddComponent<KubrelClient>();
    Engine::KubrelNetwork = network;
    return network;
}

// The host packs the chunk and writes the call; the client splits the
// packet, decodes and binds the call, and takes the data as its handler does.
void ServeChunk(benchmark::State& state, bool checkerboard) {
    GameObject* t = SetUpWorld();
    GameObject* hostChunk = ChunkManager::SpawnChunkFromServer(kSurfaceChunk);
    Chunk* source = hostChunk->GetComponent<Chunk>();
    source->gameObject()->GetComponent<ExampleTerrainGeneratorWithTrees>()->InitializeGenerator();
    if (checkerboard)
        for (int i = 0; i < source->GetDataLength(); ++i) source->SetVoxelSimple(i, static_cast<BlockId>(1 + 2 * (i & 1)));
    // The client's chunk stands at another index of the same registry; the reply names it.
    const Index clientAt(5, 1, 5);
    Chunk* target = ChunkManager::CreateChunk(clientAt);
    KubrelClient* client = MakeNetworkObject()->GetComponent<KubrelClient>();
    (void)t;
    std::u16string text;
    NetBytes bytes, packet;
    NetArgPack pack;
    ArgCaps caps;
    int64_t replyBytes = 0;
    for (auto _ : state) {
        // Host.
        ChunkDataFiles::CompressData(*source, text);
        KubrelServer::GetBytes(text, bytes);
        packet.clear();
        NetWriter w(packet);
        w.Begin(NetMessageKind::Call);
        w.CallHeader(NetworkViewID(1), "ReceiveVoxelData", RpcTarget::Player, NetworkPlayer(0), NetworkPlayer(1), 0, 0, 4);
        w.Arg(clientAt.x);
        w.Arg(clientAt.y);
        w.Arg(clientAt.z);
        w.Arg(bytes);
        w.End();
        // Client.
        NetMessageSplitter split(packet);
        NetMessageKind kind;
        std::span<const uint8_t> body;
        DecodedCall call;
        DecodeFailure failure;
        if (!split.Next(kind, body) || DecodeCall(body, call) || !pack.Bind(call, caps, failure)) {
            state.SkipWithError("the call did not decode");
            break;
        }
        const ArgRef* a = pack.refs();
        target->VoxelsDone = false;
        client->ReceiveVoxelData(*static_cast<const int32_t*>(a[0].value), *static_cast<const int32_t*>(a[1].value),
                                 *static_cast<const int32_t*>(a[2].value), *static_cast<const NetBytes*>(a[3].value));
        if (!target->VoxelsDone) {
            state.SkipWithError("the reply was refused");
            break;
        }
        replyBytes = static_cast<int64_t>(bytes.size());
        benchmark::DoNotOptimize(target->VoxelData.data());
    }
    state.counters["reply_bytes"] = static_cast<double>(replyBytes);
}

void BM_ServeChunkRequest(benchmark::State& state) { ServeChunk(state, false); }
void BM_ServeChunkRequestCheckerboard(benchmark::State& state) { ServeChunk(state, true); }
BENCHMARK(BM_ServeChunkRequest);
BENCHMARK(BM_ServeChunkRequestCheckerboard)->Name("BM_ServeChunkRequest/checkerboard");

// Light peers: a session each, drained and otherwise idle.
class Drain : public NetSessionHandler {};

void BM_PropagateEditTo32Clients(benchmark::State& state) {
    SetUpWorld();
    Network::Reset();
    Network::settings().bindAddress = "127.0.0.1";
    if (Network::InitializeServer(40, 0, false) != NetworkConnectionError::NoError) {
        state.SkipWithError("no server");
        return;
    }
    GameObject* network = MakeNetworkObject();
    KubrelServer* server = network->GetComponent<KubrelServer>();
    NetSettings settings;
    std::vector<std::unique_ptr<NetSession>> peers;
    Drain drain;
    for (int i = 0; i < 32; ++i) {
        peers.push_back(std::make_unique<NetSession>(settings));
        peers.back()->Connect("127.0.0.1", Network::listenPort());
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Network::connections().size() < 32 && std::chrono::steady_clock::now() < until) {
        Network::Pump();
        for (auto& p : peers) p->Poll(drain);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (Network::connections().size() < 32) {
        state.SkipWithError("the peers did not join");
        return;
    }
    // Every peer stands at the origin with the full range, so each edit goes to all 32.
    for (const NetworkPlayer& p : Network::connections()) {
        server->PlayerPositions[p] = Index(0, 0, 0);
        server->PlayerChunkSpawnDistances[p] = Engine::ChunkSpawnDistance;
    }
    ChunkManager::SpawnChunkFromServer(kSurfaceChunk);
    // The edit as it arrives from player 1: the call's packet, decoded and checked as delivery does.
    NetBytes packet;
    NetWriter w(packet);
    w.Begin(NetMessageKind::Call);
    w.CallHeader(network->GetComponent<NetworkView>()->viewID, "ServerPlaceBlock", RpcTarget::Server, NetworkPlayer(1),
                 NetworkPlayer(-1), 0, 0, 8);
    w.Arg(NetworkPlayer(1));
    for (int v : {3, 4, 5, kSurfaceChunk.x, kSurfaceChunk.y, kSurfaceChunk.z}) w.Arg(static_cast<int32_t>(v));
    w.Arg(int32_t{5});
    w.End();
    NetArgPack pack;
    ArgCaps caps;
    const NetworkMessageInfo info{NetworkPlayer(1), NetworkViewID(1)};
    int i = 0;
    for (auto _ : state) {
        NetMessageSplitter split(packet);
        NetMessageKind kind;
        std::span<const uint8_t> body;
        DecodedCall call;
        DecodeFailure failure;
        split.Next(kind, body);
        DecodeCall(body, call);
        pack.Bind(call, caps, failure);
        const ArgRef* a = pack.refs();
        auto arg = [&](int n) { return *static_cast<const int32_t*>(a[n].value); };
        // Alternate the block so every edit changes the cell.
        server->ServerPlaceBlock(*static_cast<const NetworkPlayer*>(a[0].value), arg(1), arg(2), arg(3), arg(4), arg(5),
                                 arg(6), 13 + (++i & 1), info);
        Network::FlushSends();
        state.PauseTiming();
        for (auto& p : peers) p->Poll(drain);
        Scene::ProcessDestroys();
        state.ResumeTiming();
    }
    state.counters["clients"] = static_cast<double>(Network::connections().size());
    peers.clear();
    Network::Reset();
}
BENCHMARK(BM_PropagateEditTo32Clients)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dravik
