// Index text, float conversions, position to chunk and texture tiles.
#include "engine/core/log.h"
#include "engine/core/templates.h"
#include "tests/world/world_fixture.h"
#include "world/engine.h"
#include "world/voxel.h"

#include <cmath>
#include <limits>

namespace dravik::testing {
namespace {

// Checks the arithmetic that turns text and world positions into indices, and the choice of
// texture tile for a block face. The Index tests need no world, while those on PositionTest build
// chunks or blocks through the fixture and then query Engine or Chunk. Positions are rounded to a
// voxel before the chunk is found by truncating division, so most expected values depend on that
// order.
TEST(IndexText, RoundTripsAndRejectsBadText) {
    const Index cases[] = {{-4, 0, 12}, {3, -1, 12}, {0, 0, 0}, {INT32_MIN, INT32_MAX, -1}};
    for (const Index& i : cases) {
        SCOPED_TRACE(i.ToString());
        EXPECT_EQ(Index::FromString(i.ToString()), i);
    }
    EXPECT_EQ(Index(-4, 0, 12).ToString(), "-4,0,12");
    EXPECT_EQ(Index::FromString("1,2,3,junk"), Index(1, 2, 3));  // later pieces are ignored
    EXPECT_EQ(Index::FromString("+1,-2,3"), Index(1, -2, 3));

    // Each of the three needed pieces must be a whole int with no spaces or trailing characters.
    // So "1,2,3x" fails although "1,2,3,junk" passes, because there the extra text is a fourth
    // piece.
    const char* bad[] = {"1,2", "", "a,b,c", "1,,3", "1, 2,3", "1,2,3x", "99999999999,0,0", ",,"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        LogCapture log;
        EXPECT_FALSE(Index::FromString(text));
        EXPECT_TRUE(log.Contains("Kubrel: Index.FromString: Invalid format. String must be in \"x,y,z\" format."));
    }
}

TEST(IndexText, AdjacentAndCompare) {
    const Index a(1, 2, 3);
    // Directions run from 0 to 5. Here 0 adds one to y, 3 takes one from x and 5 takes one from z;
    // numbers outside the range give an empty result.
    EXPECT_EQ(a.GetAdjacentIndex(0), Index(1, 3, 3));
    EXPECT_EQ(a.GetAdjacentIndex(3), Index(0, 2, 3));
    EXPECT_EQ(a.GetAdjacentIndex(5), Index(1, 2, 2));
    EXPECT_FALSE(a.GetAdjacentIndex(6));
    EXPECT_FALSE(a.GetAdjacentIndex(-1));
    EXPECT_TRUE(Index::Compare(a, Index(1, 2, 3)));
    EXPECT_FALSE(Index::Compare(a, std::nullopt));
    EXPECT_FALSE(a.IsEqual(Index(1, 2, 4)));
}

TEST(IndexFromVector, TruncatesAndStaysDefined) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        glm::vec3 v;
        Index want;
    };
    // Fractions are dropped towards zero, so -0.7 gives 0 and -3.2 gives -3. A plain cast of NaN
    // or an out-of-range float is undefined in C++, so NaN must become 0 and large values must
    // stop at the int limits. 2147483520 is the largest float below that upper limit and converts
    // exactly.
    const Case cases[] = {
        {{-0.7f, 2.9f, -3.2f}, {0, 2, -3}},
        {{NAN, inf, -inf}, {0, INT32_MAX, INT32_MIN}},
        {{3e9f, -3e9f, 2147483520.f}, {INT32_MAX, INT32_MIN, 2147483520}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want.ToString());
        EXPECT_EQ(Index(c.v), c.want);
    }
}

class PositionTest : public WorldTest {};

TEST_F(PositionTest, PositionToChunkIndexRoundsThenTruncates) {
    struct Case {
        glm::vec3 p;
        glm::vec3 scale;
        Index want;
    };
    // Chunks are 16 voxels long here: -20 / 16 truncates to -1 and 40 / 16 to 2. Truncation makes
    // chunk index 0 cover rounded positions from -15 to 15. In the last row the position is
    // limited to the int range before it is divided.
    const Case cases[] = {
        {{-5, 20, 40}, {1, 1, 1}, {0, 1, 2}},
        {{-20, 0, 0}, {1, 1, 1}, {-1, 0, 0}},
        {{-15.5f, 14.5f, 16.5f}, {1, 1, 1}, {-1, 0, 1}},  // halves to even: -16, 14, 16
        {{-16.5f, -15.4f, 0}, {1, 1, 1}, {-1, 0, 0}},  // -15 truncates to chunk 0
        {{31.9f, 0, -31.9f}, {2, 1, 2}, {1, 0, -1}},  // scale first: 15.95 -> 16
        {{NAN, 1e30f, -1e30f}, {1, 1, 1}, {0, INT32_MAX / 16, INT32_MIN / 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want.ToString());
        Engine::ChunkScale = c.scale;
        EXPECT_EQ(Engine::PositionToChunkIndex(c.p), c.want);
    }
}

TEST_F(PositionTest, VoxelInfoFromPosition) {
    Chunk* chunk = MakeChunk({1, 0, 1});
    chunk->SetVoxelSimple(2, 3, 4, 5);
    // Chunk (1, 0, 1) starts at (16, 0, 16); voxel (2, 3, 4) is centred at (18, 3, 20).
    const auto info = Engine::PositionToVoxelInfo({18.2f, 3.4f, 19.7f});
    ASSERT_TRUE(info);
    // The position rounds to (18, 3, 20), and taking away the chunk's start (16, 0, 16) leaves (2,
    // 3, 4).
    EXPECT_EQ(info->index, Index(2, 3, 4));
    EXPECT_EQ(info->chunk.get(), chunk);
    EXPECT_FALSE(info->adjacentIndex);
    EXPECT_EQ(info->GetVoxel(), 5);
    // The way back gives the voxel's centre, not the position that was passed in.
    EXPECT_EQ(Engine::VoxelInfoToPosition(*info), glm::vec3(18, 3, 20));
    // x = 100 falls in chunk 6, which was never made, so there is no result.
    EXPECT_FALSE(Engine::PositionToVoxelInfo({100, 0, 0}));
    EXPECT_EQ(Engine::PositionToChunk({20, 1, 17}), chunk->gameObject());

    // Within a chunk length below 0 the chunk index truncates to 0; the
    // voxel index is then outside chunk 0 and reads walk to the real block.
    Chunk* origin = MakeChunk({0, 0, 0});
    Chunk* west = MakeChunk({-1, 0, 0});
    LinkAll();
    // Voxel 13 of the west chunk is the same place as voxel -3 of the origin chunk, since -3 + 16
    // = 13.
    west->SetVoxelSimple(13, 0, 0, 8);
    const auto below = Engine::PositionToVoxelInfo({-3.2f, 0.f, 0.f});
    ASSERT_TRUE(below);
    EXPECT_EQ(below->chunk.get(), origin);
    EXPECT_EQ(below->index, Index(-3, 0, 0));
    EXPECT_EQ(below->GetVoxel(), 8);
}

TEST_F(PositionTest, SurfacePointBehindAndInFront) {
    Chunk* chunk = MakeChunk({0, 0, 0});
    // Voxels are centred on whole numbers, so y = 3.5 is the face between voxels 3 and 4. The
    // normal decides the side: false picks the voxel behind the face, true the one in front.
    EXPECT_EQ(chunk->PositionToVoxelIndex({2.1f, 3.5f, 4.2f}, {0, 1, 0}, false), Index(2, 3, 4));
    EXPECT_EQ(chunk->PositionToVoxelIndex({2.1f, 3.5f, 4.2f}, {0, 1, 0}, true), Index(2, 4, 4));
    EXPECT_EQ(chunk->PositionToVoxelIndex({1.5f, 0, 2.5f}), Index(2, 0, 2));  // halves to even
}

TEST_F(PositionTest, TextureOffsetPerFace) {
    LoadStarterBlocks();
    // Grass: up, down and the third tile for the four sides.
    EXPECT_EQ(Engine::GetTextureOffset(2, Facing::up), glm::vec2(0, 15));
    EXPECT_EQ(Engine::GetTextureOffset(2, Facing::down), glm::vec2(2, 15));
    for (Facing f : {Facing::right, Facing::left, Facing::forward, Facing::back})
        EXPECT_EQ(Engine::GetTextureOffset(2, f), glm::vec2(1, 15));
    EXPECT_EQ(Engine::GetTextureOffset(3, Facing::left), glm::vec2(3, 15));  // one tile for all faces

    GameObject* two = Templates::Create("two_tiles");
    Voxel* v = two->AddComponent<Voxel>();
    v->VCustomSides = true;
    // With fewer tiles than faces, the last tile serves the remaining ones: up takes (4, 4) and
    // the other five faces take (5, 5).
    v->VTexture = {{4, 4}, {5, 5}};
    Engine::Blocks.entries[20] = two;
    for (Facing f : {Facing::down, Facing::right, Facing::left, Facing::forward, Facing::back})
        EXPECT_EQ(Engine::GetTextureOffset(20, f), glm::vec2(5, 5));
    EXPECT_EQ(Engine::GetTextureOffset(20, Facing::up), glm::vec2(4, 4));

    LogCapture log;
    EXPECT_EQ(Engine::GetTextureOffset(0, Facing::up), glm::vec2(0, 0));
    EXPECT_TRUE(log.Contains("Kubrel: Block 0 has no defined textures! Using default texture."));
    EXPECT_EQ(Engine::GetTextureOffset(999, Facing::up), glm::vec2(0, 0));  // unknown id: logged, no crash
    EXPECT_TRUE(log.Contains("Kubrel: Invalid voxel id: 999"));
}

}  // namespace
}  // namespace dravik::testing
