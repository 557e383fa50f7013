// Terrain generators: a golden land shape of one seed, the floor, trees,
// decorations only on top of the land, creature spawns, the flat world.
#include "engine/core/noise.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "tests/world/world_fixture.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/terrain_generator.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dravik::testing {
namespace {

class TerrainTest : public WorldTest {
protected:
    template <typename Generator>
    Chunk* Generate(const Index& index) {
        const std::string name = std::string("chunk_") + Generator::StaticType().name;
        GameObject* t = Templates::FindLoaded(name);
        if (!t) {
            t = Templates::Create(name);
            t->AddComponent<Chunk>();
            t->AddComponent<Generator>();
        }
        GameObject* go = Instantiate(t, index.ToVector3(), glm::quat(1.f, 0.f, 0.f, 0.f));
        go->GetComponent<Generator>()->InitializeGenerator();
        return go->GetComponent<Chunk>();
    }
    static uint64_t Hash(const Chunk& c) {
        uint64_t h = 1469598103934665603ull;
        for (BlockId b : c.VoxelData) h = (h ^ b) * 1099511628211ull;
        return h;
    }
    static bool IsDecoration(BlockId b) {
        return b == kTallGrassBlock || b == kReedBlock || b == kLogBlock || b == kLeavesBlock;
    }
};

// The land of one block, as plainly as it can be written: the surface and
// the ground below it.
struct Land {
    bool surface = false, ground = false;
};
Land LandOf(const Chunk& c, int seed, int x, int y, int z) {
    glm::vec3 p = c.VoxelIndexToPosition(x, y, z);
    p.x += static_cast<float>(seed);
    p.z += static_cast<float>(seed);
    const float height = Noise::Perlin(p.x * 0.01f, p.z * 0.01f) * 70.1f;
    const float rough = Noise::Perlin(p.x * 0.085f, p.z * 0.085f) * 9.1f;
    const int h = y + c.SideLength * c.ChunkIndex.y;
    return {height > static_cast<float>(h) && height > static_cast<float>(h) + rough,
            height > static_cast<float>(h + 1) && height > static_cast<float>(h + 1) + rough};
}

// The generator block by block, as plainly as it can be written: the fast
// path must match it block for block and draw for draw.
std::vector<BlockId> Reference(const Chunk& c, int seed) {
    const int s = c.SideLength;
    std::vector<BlockId> out(static_cast<size_t>(s) * s * s, 0);
    auto put = [&](int x, int y, int z, BlockId id) { out[static_cast<size_t>(x + y * s + z * s * s)] = id; };
    for (int x = 0; x < s; ++x)
        for (int y = 0; y < s; ++y)
            for (int z = 0; z < s; ++z) {
                const int h = y + s * c.ChunkIndex.y;
                const auto [surface, ground] = LandOf(c, seed, x, y, z);
                if (surface) {
                    put(x, y, z, kGrassBlock);
                    if (!ground) {
                        if (y + 1 < s && Random::value() < 0.005f) {
                            put(x, y + 1, z, kTallGrassBlock);
                        } else if (y + 3 < s && Random::value() < 0.005f) {
                            for (int i = 1; i <= 3; ++i) put(x, y + i, z, kReedBlock);
                        } else if (x >= 1 && x <= s - 2 && z >= 1 && z <= s - 2 && y + 5 < s) {
                            if (Random::value() < 0.01f) {
                                for (int i = 1; i <= 4; ++i) put(x, y + i, z, kLogBlock);
                                for (int i = 3; i <= 4; ++i)
                                    for (int j = -1; j <= 1; ++j)
                                        for (int k = -1; k <= 1; ++k)
                                            if (j || k) put(x + j, y + i, z + k, kLeavesBlock);
                                put(x, y + 5, z, kLeavesBlock);
                            }
                        } else {
                            Random::Range(0, 10000);  // no creature templates here
                        }
                    }
                }
                if (ground) put(x, y, z, kDirtBlock);
                if (h < -71) put(x, y, z, kFloorBlock);
            }
    return out;
}

TEST_F(TerrainTest, MatchesTheBlockByBlockGeneratorDrawForDraw) {
    Engine::WorldSeed = 606;
    int trees = 0;
    for (int i = 0; i < 120; ++i) {
        const Index at(i % 11 - 5, i % 4, i / 11 - 5);
        SCOPED_TRACE(at.ToString());
        Random::InitState(static_cast<uint32_t>(i));
        const Chunk* c = Generate<ExampleTerrainGeneratorWithTrees>(at);
        const Random::State after = Random::GetState();
        Random::InitState(static_cast<uint32_t>(i));
        const std::vector<BlockId> want = Reference(*c, 606);
        ASSERT_TRUE(c->VoxelData == want);
        ASSERT_EQ(Random::GetState().w, after.w);
        trees += static_cast<int>(std::count(want.begin(), want.end(), kLogBlock));
    }
    EXPECT_GT(trees, 8);  // the case that overlaps neighbour columns did occur
    // A turned chunk takes the block-by-block path; it must agree too.
    Random::InitState(1);
    GameObject* t = Templates::Create("turned");
    t->AddComponent<Chunk>();
    t->AddComponent<ExampleTerrainGeneratorWithTrees>();
    t->transform()->SetLocalEulerAngles({30, 0, 20});
    GameObject* go = Instantiate(t, glm::vec3(1, 1, 9), glm::quat(1.f, 0.f, 0.f, 0.f));  // an index the loop left free
    go->transform()->SetLocalEulerAngles({30, 0, 20});
    Chunk* turned = go->GetComponent<Chunk>();
    go->GetComponent<ExampleTerrainGeneratorWithTrees>()->InitializeGenerator();
    Random::InitState(1);
    EXPECT_TRUE(turned->VoxelData == Reference(*turned, 606));
    EXPECT_FALSE(turned->Empty);
}

// Any change here seams against every world saved so far: the land of a
// seed must never move.
TEST_F(TerrainTest, GoldenLandShapeOfOneSeed) {
    Engine::WorldSeed = 1234;
    struct Case {
        Index chunk;
        uint64_t hash;
        int grass;
    };
    const Case cases[] = {
        {{0, 1, 0}, 0x3df1ccf23330b6f1ull, 256},  // the surface crosses every column
        {{0, 2, 0}, 0xb43a063055adc383ull, 0},    // sky
        {{-1, 1, 3}, 0xb590a0aa2c06a29eull, 256},
        {{7, 0, -2}, 0xe4114c66c87d383ull, 0},    // all ground
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunk.ToString());
        const Chunk* chunk = Generate<ExampleTerrainGenerator>(c.chunk);
        int grass = 0;
        for (BlockId b : chunk->VoxelData) grass += b == kGrassBlock;
        EXPECT_EQ(Hash(*chunk), c.hash);
        EXPECT_EQ(grass, c.grass);
        EXPECT_TRUE(chunk->VoxelsDone);
    }
}

TEST_F(TerrainTest, SeamlessAcrossChunkBordersAndSeedShiftsTheLand) {
    Engine::WorldSeed = 77;
    const Chunk* a = Generate<ExampleTerrainGenerator>({0, 1, 0});
    const Chunk* b = Generate<ExampleTerrainGenerator>({0, 2, 0});
    const Chunk* east = Generate<ExampleTerrainGenerator>({1, 1, 0});
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z) {
            // Ground under the border means ground or grass on top of it, never air under land.
            if (b->GetVoxelSimple(x, 0, z) != 0) {
                EXPECT_EQ(a->GetVoxelSimple(x, 15, z), kDirtBlock);
            }
        }
    // The land of one chunk is what a single bigger chunk would have: the
    // column heights east of the border continue the west side's slope.
    int jumps = 0;
    for (int z = 0; z < 16; ++z) {
        int hw = -1, he = -1;
        for (int y = 0; y < 16; ++y) {
            if (a->GetVoxelSimple(15, y, z)) hw = y;
            if (east->GetVoxelSimple(0, y, z)) he = y;
        }
        jumps += std::abs(hw - he) > 3;
    }
    EXPECT_EQ(jumps, 0);
    Engine::WorldSeed = 78;
    const Chunk* other = Generate<ExampleTerrainGenerator>({5, 1, 5});
    const uint64_t otherHash = Hash(*other);
    Scene::DestroyImmediate(other->gameObject());  // the registry holds one chunk per index
    Engine::WorldSeed = 77;
    const Chunk* same = Generate<ExampleTerrainGenerator>({5, 1, 5});
    EXPECT_NE(otherHash, Hash(*same));
}

TEST_F(TerrainTest, FloorAtMinus72AndBelow) {
    Engine::WorldSeed = 5;
    const Chunk* c = Generate<ExampleTerrainGeneratorWithTrees>({3, -5, 3});  // heights -80 to -65
    for (int y = 0; y < 16; ++y) {
        SCOPED_TRACE(y);
        const BlockId want = y <= 8 ? kFloorBlock : kDirtBlock;  // the land reaches far above
        for (int x = 0; x < 16; x += 5)
            for (int z = 0; z < 16; z += 5) EXPECT_EQ(c->GetVoxelSimple(x, y, z), want);
    }
    const Chunk* deeper = Generate<ExampleTerrainGeneratorWithTrees>({0, -6, 0});
    EXPECT_TRUE(std::all_of(deeper->VoxelData.begin(), deeper->VoxelData.end(), [](BlockId b) { return b == kFloorBlock; }));
    const Chunk* sky = Generate<ExampleTerrainGeneratorWithTrees>({0, 10, 0});
    EXPECT_TRUE(sky->Empty);
    EXPECT_TRUE(sky->VoxelsDone);
    EXPECT_FALSE(c->Empty);
}

TEST_F(TerrainTest, TreesFitInsideTheChunk) {
    Engine::WorldSeed = 9;
    Chunk* c = MakeChunk({0, 20, 0});
    auto* gen = c->gameObject()->GetComponent<ExampleTerrainGeneratorWithTrees>();
    gen->chunk = c;
    struct Case {
        int x, y, z;
        bool fits;
    };
    const Case cases[] = {{1, 10, 1, true},  {1, 11, 1, false}, {14, 0, 14, true},
                          {0, 5, 5, false},  {15, 5, 5, false}, {5, 5, 0, false}, {5, 5, 15, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(Index(k.x, k.y, k.z).ToString());
        EXPECT_EQ(gen->TreeCanFit(k.x, k.y, k.z), k.fits);
    }
    c->FlaggedToUpdate = false;
    gen->AddTree(5, 3, 5);
    int logs = 0, leaves = 0;
    for (BlockId b : c->VoxelData) logs += b == kLogBlock, leaves += b == kLeavesBlock;
    EXPECT_EQ(logs, 4);
    EXPECT_EQ(leaves, 17);  // two rings of eight and the top
    for (int y = 3; y <= 6; ++y) EXPECT_EQ(c->GetVoxelSimple(5, y, 5), kLogBlock);
    EXPECT_EQ(c->GetVoxelSimple(5, 7, 5), kLeavesBlock);
    EXPECT_EQ(c->GetVoxelSimple(4, 5, 6), kLeavesBlock);
    EXPECT_EQ(c->GetVoxelSimple(4, 4, 6), 0);
    EXPECT_FALSE(c->FlaggedToUpdate);  // generation flags no mesh
}

TEST_F(TerrainTest, LandTheBlockLoopReachesLaterWinsOverATreeOnASlope) {
    // A tree on a slope puts leaves where the hill beside it rises. The
    // block loop reaches the trunk's own column and the next one after the
    // tree, so the land there wins; the column before keeps the leaves.
    // Hills that steep need chunks stretched across the noise: eight units a block.
    chunkTemplate->transform()->SetLocalScale({8.f, 1.f, 8.f});
    Engine::WorldSeed = 2024;
    int contested = 0, trees = 0;
    for (int i = 0; i < 900; ++i) {
        const Index at(i % 30 - 15, 1, i / 30 - 15);
        Random::InitState(static_cast<uint32_t>(i));
        Chunk* c = MakeChunk(at);
        c->gameObject()->GetComponent<ExampleTerrainGeneratorWithTrees>()->InitializeGenerator();
        Random::InitState(static_cast<uint32_t>(i));
        ASSERT_TRUE(c->VoxelData == Reference(*c, 2024)) << "chunk " << at.ToString();
        // Land where a tree's leaves would go later in the loop: the case occurred.
        for (int tx = 1; tx < 15; ++tx)
            for (int tz = 1; tz < 15; ++tz)
                for (int ty = 1; ty + 4 < 16; ++ty) {
                    if (c->GetVoxelSimple(tx, ty, tz) != kLogBlock || c->GetVoxelSimple(tx, ty - 1, tz) != kGrassBlock) continue;
                    ++trees;
                    for (int y = ty + 2; y <= ty + 3; ++y)
                        for (int k = -1; k <= 1; ++k) contested += LandOf(*c, 2024, tx + 1, y, tz + k).surface;
                }
        Scene::DestroyImmediate(c->gameObject());
    }
    EXPECT_GT(trees, 20);
    EXPECT_GT(contested, 10) << "no tree met a hill: the case did not occur";
}

TEST_F(TerrainTest, DecorationsAndCreaturesOnlyOnTopOfTheLand) {
    GameObject* mob = Templates::Create("test_mob");
    chunkTemplate->GetComponent<ExampleTerrainGeneratorWithTrees>()->Mobs = {mob};
    Engine::WorldSeed = 4321;
    Random::InitState(99);
    int decorations = 0;
    for (int x = -12; x < 12; ++x)
        for (int z = -12; z < 12; ++z)
            for (int y = 0; y <= 3; ++y) {
                Chunk* c = MakeChunk({x, y, z});
                c->gameObject()->GetComponent<ExampleTerrainGeneratorWithTrees>()->InitializeGenerator();
                for (int cx = 0; cx < 16; ++cx)
                    for (int cz = 0; cz < 16; ++cz) {
                        bool land = false;  // seen land above while walking down
                        for (int cy = 15; cy >= 0; --cy) {
                            const BlockId b = c->GetVoxelSimple(cx, cy, cz);
                            if (b == kGrassBlock || b == kDirtBlock) land = true;
                            if (IsDecoration(b)) {
                                ++decorations;
                                ASSERT_FALSE(land) << "decoration under the land of chunk " << c->ChunkIndex.ToString();
                            }
                        }
                    }
            }
    EXPECT_GT(decorations, 100);
    LinkAll();  // positions just below 0 resolve to chunk 0 and reach across
    int creatures = 0;
    for (const auto& o : Scene::Objects()) {
        if (o->name != "test_mob" || o->IsDestroyPending()) continue;
        ++creatures;
        // Ten blocks above the top block of a column: grass there, no land above it.
        const glm::vec3 p = o->transform()->position();
        const auto top = Engine::PositionToVoxelInfo(p - glm::vec3(0, 10, 0));
        const auto above = Engine::PositionToVoxelInfo(p - glm::vec3(0, 9, 0));
        ASSERT_TRUE(top && above);
        EXPECT_EQ(top->GetVoxel(), kGrassBlock);
        EXPECT_NE(above->GetVoxel(), kDirtBlock);
        EXPECT_NE(above->GetVoxel(), kGrassBlock);
    }
    EXPECT_GE(creatures, 1);
}

TEST_F(TerrainTest, FlatWorld) {
    const Chunk* ground = Generate<FlatTerrainGenerator>({0, 0, 0});
    for (int y = 0; y < 16; ++y) EXPECT_EQ(ground->GetVoxelSimple(3, y, 9), y < 8 ? kDirtBlock : 0) << y;
    EXPECT_FALSE(ground->Empty);
    EXPECT_TRUE(Generate<FlatTerrainGenerator>({2, 1, 0})->Empty);
    const Chunk* below = Generate<FlatTerrainGenerator>({0, -1, 0});
    EXPECT_TRUE(std::all_of(below->VoxelData.begin(), below->VoxelData.end(), [](BlockId b) { return b == kDirtBlock; }));
    EXPECT_NE(Engine::WorldSeed, 0);  // the base made sure a seed exists
}

}  // namespace
}  // namespace dravik::testing
