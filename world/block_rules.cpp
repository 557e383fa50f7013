#include "world/block_rules.h"

#include "engine/core/game_object.h"
#include "engine/net/network.h"
#include "world/chunk.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/kubrel_server.h"

#include <cstdlib>

namespace dravik::BlockRules {
namespace {

bool SharedHost() { return Engine::IsShared() && Network::isServer(); }

// Moves a voxel index that lies one step past the border into the
// neighbour's grid, and the chunk index with it.
void Wrap(int side, int& chunk, int& voxel) {
    if (voxel < 0) voxel += side, --chunk;
    else if (voxel >= side) voxel -= side, ++chunk;
}

// On the host: the chunk that holds the voxel, with its data, or none.
Chunk* HostTarget(Chunk& chunk, Index& local) {
    const int side = chunk.SideLength;
    Index at = chunk.ChunkIndex;
    Wrap(side, at.x, local.x);
    Wrap(side, at.y, local.y);
    Wrap(side, at.z, local.z);
    if (at == chunk.ChunkIndex) return &chunk;
    // Past the top or bottom of the world nobody holds a chunk.
    if (std::abs(at.y) > Engine::HeightRange + 1) return nullptr;
    GameObject* go = ChunkManager::SpawnChunkFromServer(at);
    Chunk* target = go ? go->GetComponent<Chunk>() : nullptr;
    return target && target->VoxelsDone ? target : nullptr;
}

}  // namespace

bool RunHere() { return !(Engine::IsShared() && Network::isClient()); }

BlockId Read(Chunk& chunk, const Index& local) {
    if (!SharedHost()) return chunk.GetVoxel(local);
    Index at = local;
    const Chunk* target = HostTarget(chunk, at);
    return target ? target->GetVoxelSimple(at) : kNotLoaded;
}

void Write(Chunk& chunk, const Index& local, BlockId id) {
    KubrelServer* server = SharedHost() && Engine::KubrelNetwork ? Engine::KubrelNetwork->GetComponent<KubrelServer>() : nullptr;
    if (!server) {
        chunk.SetVoxel(local, id, true);
        return;
    }
    Index at = local;
    if (Chunk* target = HostTarget(chunk, at)) server->FollowUp(*target, at, id);
}

}  // namespace dravik::BlockRules
