/*
 * Enters the voxel world's component classes in the type registry, then points three static hooks,
 * one on Chunk and two on ChunkLoader, at KubrelClient. It has to run before a scene or block
 * template naming these types is loaded, and before chunks or the loader use the hooks.
 */
#include "world/world_types.h"

#include "engine/core/type_info.h"
#include "world/chunk.h"
#include "world/chunk_data_files.h"
#include "world/chunk_loader.h"
#include "world/chunk_manager.h"
#include "world/connection_initializer.h"
#include "world/engine.h"
#include "world/kubrel_client.h"
#include "world/kubrel_server.h"
#include "world/terrain_generator.h"
#include "world/voxel.h"
#include "world/voxel_events.h"

namespace dravik {

void RegisterWorldTypes() {
    Types::Register<Engine>();
    Types::Register<ChunkManager>();
    Types::Register<ChunkExtension>();
    Types::Register<Chunk>();
    Types::Register<ChunkDataFiles>();
    Types::Register<ChunkLoader>();
    Types::Register<PathWalker>();
    Types::Register<Voxel>();
    Types::Register<VoxelEvents>();
    // Each generator base is registered ahead of the classes derived from it, so
    // FlatTerrainGenerator precedes WalledTerrainGenerator.
    Types::Register<TerrainGenerator>();
    Types::Register<ExampleTerrainGenerator>();
    Types::Register<ExampleTerrainGeneratorWithTrees>();
    Types::Register<FlatTerrainGenerator>();
    Types::Register<WalledTerrainGenerator>();
    Types::Register<KubrelServer>();
    Types::Register<KubrelClient>();
    Types::Register<ConnectionInitializer>();
    // The world data and the loader reach the sync layer through these, so
    // neither needs its headers.
    Chunk::RequestChunkData = KubrelClient::RequestChunkData;
    // The captureless lambda forwards exactly one Index, so the hook's signature need not match
    // the client function's own.
    ChunkLoader::UpdatePlayerPosition = [](const Index& index) { KubrelClient::UpdatePlayerPosition(index); };
    ChunkLoader::UpdatePlayerRange = KubrelClient::UpdatePlayerRange;
}

}  // namespace dravik
