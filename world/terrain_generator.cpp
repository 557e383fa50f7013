#include "world/terrain_generator.h"

#include "engine/core/fields.h"
#include "engine/core/noise.h"
#include "engine/core/random.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "world/chunk.h"
#include "world/engine.h"

#include <glm/common.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <tuple>

namespace dravik {

DRAVIK_TYPE(TerrainGenerator)
DRAVIK_TYPE(ExampleTerrainGenerator)
DRAVIK_TYPE(FlatTerrainGenerator)
DRAVIK_TYPE(WalledTerrainGenerator)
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

// The land of steps 1 to 4 block by block, x outer, y middle, z inner (the
// order the decorations' random draws follow), for chunks whose transform
// turns y into x or z. `block(x, y, z, surface, ground)` gets the two
// strict height tests of each block.
template <typename Block>
void ForEachLandBlock(const Chunk& chunk, int seed, Block&& block) {
    const int s = chunk.SideLength;
    const int64_t baseHeight = int64_t{s} * chunk.ChunkIndex.y;
    for (int x = 0; x < s; ++x)
        for (int y = 0; y < s; ++y) {
            // The height is a whole number; one more is added before the float.
            const float h = static_cast<float>(y + baseHeight);
            const float h1 = static_cast<float>(y + baseHeight + 1);
            for (int z = 0; z < s; ++z) {
                const ColumnNoise n = NoiseAt(chunk, seed, x, y, z);
                block(x, y, z, n.height > h && n.height > h + n.rough, n.height > h1 && n.height > h1 + n.rough);
            }
        }
}

}  // namespace

// How far up a column the land reaches inside the chunk: blocks y <
// surfaceTop pass the surface test, y < groundTop the ground test. Both tests
// only weaken as y grows (float addition is monotonic), so a column is two
// numbers, found with the same comparisons the block loop makes.
struct ColumnLand {
    int surfaceTop = 0;
    int groundTop = 0;
};

namespace {

std::vector<ColumnLand> landScratch;
std::vector<Index> tops;

// Blocks from the bottom of the column that pass `test`, which holds up to
// some height and fails above it. The guess from the float heights is off
// by a block at most; the exact comparisons settle it.
template <typename Test>
int CountFromBottom(int s, float guess, Test&& test) {
    int y = guess <= 0.f ? 0 : guess >= static_cast<float>(s) ? s : static_cast<int>(guess);
    while (y < s && test(y)) ++y;
    while (y > 0 && !test(y - 1)) --y;
    return y;
}

// The land of every column, when the chunk's columns share their noise.
bool LandByColumn(const Chunk& chunk, int seed, std::vector<ColumnLand>& out) {
    if (!ColumnsShareNoise(chunk)) return false;
    const int s = chunk.SideLength;
    const int64_t base = int64_t{s} * chunk.ChunkIndex.y;
    const float bottom = static_cast<float>(base);
    const glm::mat4& m = chunk.transform()->localToWorldMatrix();
    out.resize(static_cast<size_t>(s) * static_cast<size_t>(s));
    for (int z = 0; z < s; ++z)
        for (int x = 0; x < s; ++x) {
            ColumnLand& c = out[static_cast<size_t>(x + z * s)];
            // The same product as the chunk's VoxelIndexToPosition(x, 0, z).
            glm::vec3 p(m * glm::vec4(static_cast<float>(x), 0.f, static_cast<float>(z), 1.f));
            p.x += static_cast<float>(seed);
            p.z += static_cast<float>(seed);
            const float height = Noise::Perlin(p.x * 0.01f, p.z * 0.01f) * 70.1f;
            // Land that ends below the chunk needs no roughness: every block fails.
            if (!(height > bottom)) {
                c.surfaceTop = c.groundTop = 0;
                continue;
            }
            const float rough = Noise::Perlin(p.x * 0.085f, p.z * 0.085f) * 9.1f;
            auto passes = [height, rough](float h) { return height > h && height > h + rough; };
            const float guess = std::min(height, height - rough) - bottom;
            c.surfaceTop = CountFromBottom(s, guess, [&](int y) { return passes(static_cast<float>(y + base)); });
            c.groundTop = CountFromBottom(s, guess - 1.f, [&](int y) { return passes(static_cast<float>(y + base + 1)); });
        }
    return true;
}

// What the block loop leaves at a block before any decoration.
BlockId LandAt(const ColumnLand& c, int y, int64_t floorTop) {
    if (y <= floorTop) return kFloorBlock;
    if (y < c.groundTop) return kDirtBlock;
    return y < c.surfaceTop ? kGrassBlock : kEmptyBlock;
}

// Column by column: dirt, the grass block on top, and the floor over both.
void LayLand(Chunk& chunk, const std::vector<ColumnLand>& land, int64_t floorTop) {
    const int s = chunk.SideLength;
    const int floorEnd = static_cast<int>(std::clamp<int64_t>(floorTop + 1, 0, s));
    BlockId* data = chunk.VoxelData.data();
    for (int z = 0; z < s; ++z)
        for (int x = 0; x < s; ++x) {
            const ColumnLand& c = land[static_cast<size_t>(x + z * s)];
            BlockId* column = data + x + z * s * s;
            for (int y = floorEnd; y < c.groundTop; ++y) column[y * s] = kDirtBlock;
            for (int y = std::max(floorEnd, c.groundTop); y < c.surfaceTop; ++y) column[y * s] = kGrassBlock;
            for (int y = 0; y < floorEnd; ++y) column[y * s] = kFloorBlock;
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
    if (LandByColumn(c, seed, landScratch)) return LayLand(c, landScratch, INT64_MIN);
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
    const int s = c.SideLength;
    const int64_t floorTop = kFloorHeight - int64_t{s} * c.ChunkIndex.y;  // local y of the floor's top
    if (LandByColumn(c, seed, landScratch)) {
        // Land first, then the top blocks in the block loop's order, so the
        // random draws come in the same order as block by block.
        LayLand(c, landScratch, floorTop);
        laidLand = landScratch.data();
        for (int x = 0; x < s; ++x) {
            // Only the top block of a column is decorated: one deeper down
            // would grow trees and creatures inside the ground. Within one x
            // the block loop meets them by height, then by z.
            tops.clear();
            for (int z = 0; z < s; ++z) {
                const ColumnLand& col = landScratch[static_cast<size_t>(x + z * s)];
                if (col.surfaceTop > col.groundTop) tops.push_back(Index(x, col.surfaceTop - 1, z));
            }
            // Insertion sort: stable, in place, and the list is short.
            for (size_t i = 1; i < tops.size(); ++i)
                for (size_t j = i; j > 0 && tops[j - 1].y > tops[j].y; --j) std::swap(tops[j - 1], tops[j]);
            for (const Index& top : tops) {
                decorating = top;
                Decorate(top.x, top.y, top.z);
            }
        }
        laidLand = nullptr;
        return;
    }
    ForEachLandBlock(c, seed, [&](int x, int y, int z, bool surface, bool ground) {
        if (surface) {
            c.SetVoxelSimple(x, y, z, kGrassBlock);
            if (!ground) Decorate(x, y, z);
        }
        if (ground) c.SetVoxelSimple(x, y, z, kDirtBlock);
        if (y <= floorTop) c.SetVoxelSimple(x, y, z, kFloorBlock);
    });
}

void ExampleTerrainGeneratorWithTrees::Put(int x, int y, int z, uint16_t id) {
    Chunk& c = *chunk;
    if (laidLand) {
        const bool later = std::tie(x, y, z) > std::tie(decorating.x, decorating.y, decorating.z);
        const int64_t floorTop = kFloorHeight - int64_t{c.SideLength} * c.ChunkIndex.y;
        if (later && LandAt(laidLand[x + z * c.SideLength], y, floorTop) != kEmptyBlock) return;
    }
    c.SetVoxelSimple(x, y, z, id);
}

void ExampleTerrainGeneratorWithTrees::Decorate(int x, int y, int z) {
    Chunk& c = *chunk;
    const int s = c.SideLength;
    if (y + 1 < s && Random::value() < 0.005f) {
        Put(x, y + 1, z, kTallGrassBlock);
    } else if (y + 3 < s && Random::value() < 0.005f) {
        for (int i = 1; i <= 3; ++i) Put(x, y + i, z, kReedBlock);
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
    for (int i = 0; i < 4; ++i) Put(x, y + i, z, kLogBlock);
    for (int i = 2; i <= 3; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k)
                if (j != 0 || k != 0) Put(x + j, y + i, z + k, kLeavesBlock);
    Put(x, y + 4, z, kLeavesBlock);  // inside the chunk (TreeCanFit), so no neighbour and no mesh flag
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

void WalledTerrainGenerator::Reflect(Reflector<WalledTerrainGenerator>& r) {
    r.Field("WallMin", &WalledTerrainGenerator::WallMin).Field("WallMax", &WalledTerrainGenerator::WallMax);
}

void WalledTerrainGenerator::GenerateVoxelData() {
    FlatTerrainGenerator::GenerateVoxelData();
    Chunk& c = *chunk;
    const int64_t s = c.SideLength;
    const int64_t base[3] = {s * c.ChunkIndex.x, s * c.ChunkIndex.y, s * c.ChunkIndex.z};
    const glm::vec3 lo = glm::floor(glm::min(WallMin, WallMax)), hi = glm::floor(glm::max(WallMin, WallMax));
    // The wall's box in this chunk's own coordinates, held to the chunk.
    int from[3], to[3];
    for (int a = 0; a < 3; ++a) {
        from[a] = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(lo[a]) - base[a], 0, s));
        to[a] = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(hi[a]) - base[a] + 1, 0, s));
    }
    for (int x = from[0]; x < to[0]; ++x)
        for (int y = from[1]; y < to[1]; ++y)
            for (int z = from[2]; z < to[2]; ++z) c.SetVoxelSimple(x, y, z, kStoneBlock);
}

}  // namespace dravik
