#include "world/terrain_generator.h"

#include "engine/core/fields.h"
#include "engine/core/noise.h"
#include "engine/core/random.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "world/chunk.h"
#include "world/engine.h"

#include <glm/mat4x4.hpp>

namespace dravik {

DRAVIK_TYPE(TerrainGenerator)
DRAVIK_TYPE(ExampleTerrainGenerator)
DRAVIK_TYPE(FlatTerrainGenerator)
DRAVIK_TYPE(ExampleTerrainGeneratorWithTrees)

namespace {

struct ColumnNoise {
    float height = 0.f;  // blocks
    float rough = 0.f;   // blocks
};

ColumnNoise NoiseAt(const Chunk& chunk, int seed, int x, int y, int z) {
    glm::vec3 p = chunk.VoxelIndexToPosition(x, y, z);
    p.x += static_cast<float>(seed);
    p.z += static_cast<float>(seed);
    return {Noise::Perlin(p.x * 0.01f, p.z * 0.01f) * 70.1f, Noise::Perlin(p.x * 0.085f, p.z * 0.085f) * 9.1f};
}

// p = M * (x, y, z, 1): y reaches p.x and p.z only through column 1 of M.
// When those entries are zero, y adds an exact zero, so every block of a
// column sees the same p.x and p.z bit for bit and the noise can be taken
// once per column.
bool ColumnsShareNoise(const Chunk& chunk) {
    const glm::mat4& m = chunk.transform()->localToWorldMatrix();
    return m[1][0] == 0.f && m[1][2] == 0.f;
}

// Kept between chunks so generation does not allocate.
std::vector<ColumnNoise> columnScratch;

// The land of steps 1 to 4, visited x outer, y middle, z inner (the order
// the random draws of the decorations follow). `block(x, y, z, surface,
// ground)` gets the two strict height tests of each block.
template <typename Block>
void ForEachLandBlock(const Chunk& chunk, int seed, Block&& block) {
    const int s = chunk.SideLength;
    const bool shared = ColumnsShareNoise(chunk);
    if (shared) {
        columnScratch.resize(static_cast<size_t>(s) * static_cast<size_t>(s));
        for (int z = 0; z < s; ++z)
            for (int x = 0; x < s; ++x) columnScratch[static_cast<size_t>(x + z * s)] = NoiseAt(chunk, seed, x, 0, z);
    }
    const int64_t baseHeight = int64_t{s} * chunk.ChunkIndex.y;
    for (int x = 0; x < s; ++x)
        for (int y = 0; y < s; ++y) {
            // The height is a whole number, one more is taken before the float.
            const float h = static_cast<float>(y + baseHeight);
            const float h1 = static_cast<float>(y + baseHeight + 1);
            for (int z = 0; z < s; ++z) {
                const ColumnNoise n = shared ? columnScratch[static_cast<size_t>(x + z * s)] : NoiseAt(chunk, seed, x, y, z);
                const bool surface = n.height > h && n.height > h + n.rough;
                const bool ground = n.height > h1 && n.height > h1 + n.rough;
                block(x, y, z, surface, ground);
            }
        }
}

}  // namespace

void TerrainGenerator::InitializeGenerator() {
    while (Engine::WorldSeed == 0) Engine::GetSeed();
    seed = Engine::WorldSeed;
    chunk = gameObject()->GetComponent<Chunk>();
    if (!chunk) return;
    GenerateVoxelData();
    chunk->Empty = true;
    for (BlockId id : chunk->VoxelData)
        if (id != kEmptyBlock) {
            chunk->Empty = false;
            break;
        }
    chunk->VoxelsDone = true;
}

void ExampleTerrainGenerator::GenerateVoxelData() {
    Chunk& c = *chunk;
    ForEachLandBlock(c, seed, [&c](int x, int y, int z, bool surface, bool ground) {
        if (surface) c.SetVoxelSimple(x, y, z, kGrassBlock);
        if (ground) c.SetVoxelSimple(x, y, z, kDirtBlock);
    });
}

// ---- with trees ----

void ExampleTerrainGeneratorWithTrees::Reflect(Reflector<ExampleTerrainGeneratorWithTrees>& r) {
    r.Field("Mobs", &ExampleTerrainGeneratorWithTrees::Mobs);
}

void ExampleTerrainGeneratorWithTrees::GenerateVoxelData() {
    Chunk& c = *chunk;
    const int64_t floorTop = kFloorHeight - int64_t{c.SideLength} * c.ChunkIndex.y;  // local y of the floor's top
    ForEachLandBlock(c, seed, [&](int x, int y, int z, bool surface, bool ground) {
        if (surface) {
            c.SetVoxelSimple(x, y, z, kGrassBlock);
            // Only the top block of a column is decorated: one deeper down
            // would grow trees and creatures inside the ground.
            if (!ground) Decorate(x, y, z);
        }
        if (ground) c.SetVoxelSimple(x, y, z, kDirtBlock);
        if (y <= floorTop) c.SetVoxelSimple(x, y, z, kFloorBlock);
    });
}

void ExampleTerrainGeneratorWithTrees::Decorate(int x, int y, int z) {
    Chunk& c = *chunk;
    const int s = c.SideLength;
    if (y + 1 < s && Random::value() < 0.005f) {
        c.SetVoxelSimple(x, y + 1, z, kTallGrassBlock);
    } else if (y + 3 < s && Random::value() < 0.005f) {
        for (int i = 1; i <= 3; ++i) c.SetVoxelSimple(x, y + i, z, kReedBlock);
    } else if (TreeCanFit(x, y, z)) {
        if (Random::value() < 0.01f) AddTree(x, y + 1, z);
    } else if (Random::Range(0, 10000) == 10) {
        if (Mobs.empty()) return;
        // The last of several templates is never drawn; kept so that worlds
        // spawn the creatures they always did.
        const int k = Random::Range(0, static_cast<int>(Mobs.size()) - 1);
        if (const GameObject* mob = Mobs[static_cast<size_t>(k)].get())
            Instantiate(mob, c.VoxelIndexToPosition(x, y + 10, z), glm::quat(1.f, 0.f, 0.f, 0.f));
    }
}

bool ExampleTerrainGeneratorWithTrees::TreeCanFit(int x, int y, int z) const {
    const int s = chunk->SideLength;
    return x >= 1 && x <= s - 2 && z >= 1 && z <= s - 2 && y + 5 < s;
}

void ExampleTerrainGeneratorWithTrees::AddTree(int x, int y, int z) {
    Chunk& c = *chunk;
    for (int i = 0; i < 4; ++i) c.SetVoxelSimple(x, y + i, z, kLogBlock);
    for (int i = 2; i <= 3; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k)
                if (j != 0 || k != 0) c.SetVoxelSimple(x + j, y + i, z + k, kLeavesBlock);
    c.SetVoxel(x, y + 4, z, kLeavesBlock, false);
}

// ---- flat ----

void FlatTerrainGenerator::GenerateVoxelData() {
    Chunk& c = *chunk;
    const int s = c.SideLength;
    const int64_t baseHeight = int64_t{s} * c.ChunkIndex.y;
    for (int x = 0; x < s; ++x)
        for (int y = 0; y < s; ++y)
            if (y + baseHeight < 8)
                for (int z = 0; z < s; ++z) c.SetVoxelSimple(x, y, z, kDirtBlock);
}

}  // namespace dravik
