/*
 * Gives each world test the same starting point although the engine's state is static and shared:
 * SetUp resets the settings, chunk registry, block table and caches, then builds one chunk
 * template. Tests stamp chunks from that template with MakeChunk, may change it first, and call
 * LinkAll once the chunks they need exist. TearDown empties the registry, table and caches again.
 */
#include "tests/world/world_fixture.h"

#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/physics/physics_types.h"
#include "engine/render/render_types.h"
#include "meshing/meshing_types.h"
#include "engine/storage/player_prefs.h"
#include "world/chunk_data_files.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/terrain_generator.h"
#include "world/world_types.h"

#include <glm/gtc/quaternion.hpp>

namespace dravik::testing {

void WorldTest::SetUp() {
    EngineTest::SetUp();
    PlayerPrefs::Close();
    RegisterWorldTypes();
    RegisterRenderTypes();
    RegisterPhysicsTypes();
    RegisterMeshingTypes();
    ChunkManager::Chunks.clear();
    ChunkDataFiles::ResetCaches();
    Engine::Blocks = {};
    Engine::ChunkSideLength = 16;
    // The square of ChunkSideLength, 16 * 16 = 256; the two have to change together.
    Engine::SquaredSideLength = 256;
    Engine::ChunkScale = glm::vec3(1.f);
    Engine::EnableMultiplayer = false;
    Engine::SaveVoxelData = true;
    Engine::MaxChunkSaves = 4;
    Engine::WorldSeed = 0;
    Engine::KubrelNetwork = nullptr;
    Engine::EngineInstance = nullptr;
    Engine::WorldName = "0";
    Engine::UpdateWorldPath();
    chunkTemplate = Templates::Create("test_chunk");
    chunkTemplate->AddComponent<Chunk>();
    chunkTemplate->AddComponent<ChunkDataFiles>();
    chunkTemplate->AddComponent<ExampleTerrainGeneratorWithTrees>();
}

void WorldTest::TearDown() {
    EngineTest::TearDown();
    ChunkManager::Chunks.clear();
    ChunkDataFiles::ResetCaches();
    Engine::Blocks = {};
    PlayerPrefs::Close();
}

Chunk* WorldTest::MakeChunk(const Index& index) {
    GameObject* go = Instantiate(chunkTemplate, index.ToVector3(), glm::quat(1.f, 0.f, 0.f, 0.f));
    return go->GetComponent<Chunk>();
}

void WorldTest::LoadStarterBlocks() {
    // Replaces the whole table, so entries a test set before this call are lost.
    Engine::Blocks = BlockTable::FromBlockTemplates(kStarterBlockIds);
}

void WorldTest::LinkAll() {
    for (auto& [index, chunk] : ChunkManager::Chunks) chunk->GetNeighbors();
}

std::string WorldTest::UseWorld(const std::string& name) {
    Engine::WorldName = name;
    // Has to follow the new name, or the path returned below would still be that of the previous
    // world.
    Engine::UpdateWorldPath();
    return Engine::WorldPath;
}

}  // namespace dravik::testing
