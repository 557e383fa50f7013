// Voxel storage on a 3 x 3 x 3 block of linked chunks: border walks,
// missing neighbours, mesh flags, registry and creation.
#include "engine/core/frame.h"
#include "engine/core/scene.h"
#include "engine/core/log.h"
#include "tests/world/world_fixture.h"
#include "world/chunk_manager.h"
#include "world/engine.h"

#include <algorithm>
#include <tuple>

namespace dravik::testing {
namespace {

class ChunkGridTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        for (int x = -1; x <= 1; ++x)
            for (int y = -1; y <= 1; ++y)
                for (int z = -1; z <= 1; ++z) {
                    // All 27 chunks are made before any linking, because a link can only lead to a
                    // chunk that already exists.
                    Chunk* c = MakeChunk({x, y, z});
                    // Every block names its chunk, so a read shows where the walk ended.
                    for (auto& b : c->VoxelData) b = static_cast<BlockId>(100 + (x + 1) * 9 + (y + 1) * 3 + (z + 1));
                }
        LinkAll();
        centre = ChunkManager::GetChunkComponent(0, 0, 0);
    }
    // Gives each chunk its own id: 100 for (-1, -1, -1), 113 for the centre and 126 for (1, 1, 1).
    // It must match the fill in SetUp.
    static BlockId Mark(int x, int y, int z) { return static_cast<BlockId>(100 + (x + 1) * 9 + (y + 1) * 3 + (z + 1)); }
    // Clears every flag, so that Flagged afterwards shows only what the next write caused.
    static void ClearFlags() {
        for (auto& [i, c] : ChunkManager::Chunks) c->FlaggedToUpdate = false;
    }
    static std::vector<Index> Flagged() {
        std::vector<Index> out;
        for (auto& [i, c] : ChunkManager::Chunks)
            if (c->FlaggedToUpdate) out.push_back(i);
        // Sorted so that the result does not depend on the registry's order; expected lists must
        // therefore be written in order of x, then y, then z.
        std::sort(out.begin(), out.end(), [](const Index& a, const Index& b) {
            return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
        });
        return out;
    }
    Chunk* centre = nullptr;
};

TEST_F(ChunkGridTest, CreationPlacesRegistersAndLinks) {
    EXPECT_EQ(ChunkManager::Chunks.size(), 27u);
    Chunk* c = ChunkManager::GetChunkComponent(-1, 1, 0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ChunkIndex, Index(-1, 1, 0));
    // The position is the index times the side length of 16, and the data holds 16 * 16 * 16 =
    // 4096 blocks.
    EXPECT_EQ(c->transform()->position(), glm::vec3(-16, 16, 0));
    EXPECT_EQ(c->GetDataLength(), 4096);
    EXPECT_TRUE(c->Fresh);
    EXPECT_EQ(ChunkManager::GetChunk(Index(-1, 1, 0)), c->gameObject());
    EXPECT_EQ(centre->NeighborChunks[static_cast<int>(Direction::left)].get(), ChunkManager::GetChunkComponent(-1, 0, 0));
    EXPECT_EQ(centre->NeighborChunks[static_cast<int>(Direction::up)].get(), ChunkManager::GetChunkComponent(0, 1, 0));
    // A corner chunk links only inward.
    Chunk* corner = ChunkManager::GetChunkComponent(1, 1, 1);
    // The grid ends at 1, so there is no chunk to the right of this corner.
    EXPECT_FALSE(corner->NeighborChunks[static_cast<int>(Direction::right)]);
    EXPECT_TRUE(corner->NeighborChunks[static_cast<int>(Direction::left)]);

    Scene::Destroy(corner->gameObject());
    // The destruction takes effect with the frame. After it, the neighbour's link must read as
    // empty and not point at a chunk that is gone.
    Frame::Step();
    EXPECT_EQ(ChunkManager::GetChunkComponent(1, 1, 1), nullptr);  // unregistered on removal
    EXPECT_EQ(ChunkManager::Chunks.size(), 26u);
    EXPECT_FALSE(ChunkManager::GetChunkComponent(1, 1, 0)->NeighborChunks[static_cast<int>(Direction::forward)]);
}

TEST_F(ChunkGridTest, ReadsWalkAcrossBorders) {
    centre->SetVoxelSimple(1, 2, 3, 7);
    EXPECT_EQ(centre->VoxelData[801], 7);  // 1 + 2*16 + 3*256
    ChunkManager::GetChunkComponent(-1, 0, 0)->SetVoxelSimple(15, 0, 0, 9);
    ChunkManager::GetChunkComponent(1, 1, 0)->SetVoxelSimple(0, 0, 0, 11);
    struct Case {
        Index at;
        BlockId want;
    };
    // Seen from the centre, the grid covers -16 to 31 on each axis, so -17 and 32 lie one block
    // outside. The extreme values check that a read ends at the first missing neighbour instead of
    // counting across the whole distance.
    const Case cases[] = {
        {{-1, 0, 0}, 9},                        // entry 15 of the left chunk
        {{16, 16, 0}, 11},                      // right, then up
        {{1, 2, 3}, 7},
        {{-16, -16, -16}, Mark(-1, -1, -1)},    // first block of the far corner
        {{31, 31, 31}, Mark(1, 1, 1)},
        {{-17, 0, 0}, kNotLoaded},              // two chunks left: none there
        {{0, 32, 0}, kNotLoaded},
        {{INT32_MIN, 0, 0}, kNotLoaded},
        {{0, 0, INT32_MAX}, kNotLoaded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at.ToString());
        EXPECT_EQ(centre->GetVoxel(c.at), c.want);
    }
}

TEST_F(ChunkGridTest, WritesFlagTheChunkAndTheBordersTheyTouch) {
    struct Case {
        const char* name;
        Index at;
        std::vector<Index> flagged;
    };
    // A coordinate of 0 or 15 also flags the chunk across that face, and diagonal chunks are left
    // alone. For (0, 15, 7), x adds the left chunk and y the upper one, while z adds none. Block
    // (16, 16, 16) is the first block of chunk (1, 1, 1), so its three lower neighbours are
    // flagged.
    const Case cases[] = {
        {"inner", {5, 5, 5}, {{0, 0, 0}}},
        {"corner", {0, 0, 0}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 0}}},
        {"far corner", {15, 15, 15}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}}},
        {"edge", {0, 15, 7}, {{-1, 0, 0}, {0, 0, 0}, {0, 1, 0}}},
        {"face", {7, 7, 15}, {{0, 0, 0}, {0, 0, 1}}},
        // Written through the border: the chunk reached and its own borders.
        {"across", {-1, 5, 5}, {{-1, 0, 0}, {0, 0, 0}}},  // x = 15 there borders the centre
        {"across corner", {16, 16, 16}, {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearFlags();
        centre->SetVoxel(c.at, 3, true);
        EXPECT_EQ(centre->GetVoxel(c.at), 3);
        EXPECT_EQ(Flagged(), c.flagged);
    }
    ClearFlags();
    // The same corner block flagged four chunks above; with false the block is stored and no chunk
    // is flagged.
    centre->SetVoxel(0, 0, 0, 4, false);
    EXPECT_EQ(centre->GetVoxel(0, 0, 0), 4);
    EXPECT_TRUE(Flagged().empty());
}

TEST_F(ChunkGridTest, MissingNeighboursDropWritesSilently) {
    Chunk* corner = ChunkManager::GetChunkComponent(1, 1, 1);
    // A full copy, so the check below also catches a write that wrapped round into this chunk.
    const std::vector<BlockId> before = corner->VoxelData;
    ClearFlags();
    LogCapture log;
    corner->SetVoxel(16, 0, 0, 5, true);
    // 40 lies two chunks further on, so the write has to stop at the first gap.
    corner->SetVoxel(0, 0, 40, 5, true);
    EXPECT_EQ(corner->GetVoxel(16, 0, 0), kNotLoaded);
    EXPECT_TRUE(Flagged().empty());
    EXPECT_EQ(corner->VoxelData, before);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ChunkGridTest, NeighbourLinksAreFilledNeverReplaced) {
    Chunk* other = MakeChunk({5, 5, 5});
    centre->NeighborChunks[0] = other;  // a link made by hand stays
    centre->NeighborChunks[1] = nullptr;
    // Slot 0 keeps its chunk although (5, 5, 5) is no neighbour of the centre. Slot 1 was emptied,
    // so it is looked up again and gets the chunk below.
    centre->GetNeighbors();
    EXPECT_EQ(centre->NeighborChunks[0].get(), other);
    EXPECT_EQ(centre->NeighborChunks[1].get(), ChunkManager::GetChunkComponent(0, -1, 0));

    LogCapture log;
    // Direction 4 adds one to z. 9 is no direction, so the index comes back unchanged and the
    // failure is logged.
    EXPECT_EQ(centre->GetAdjacentIndex(1, 2, 3, 4), Index(1, 2, 4));
    EXPECT_EQ(centre->GetAdjacentIndex(1, 2, 3, 9), Index(1, 2, 3));
    EXPECT_TRUE(log.Contains("Chunk.GetAdjacentIndex failed! Returning default index."));
}

// Uses the plain fixture, because the scale and the side length must be set before any chunk is
// made.
TEST_F(WorldTest, ChunkOnAScaledTemplate) {
    chunkTemplate->transform()->SetLocalScale({2, 1, 0.5f});
    Engine::ChunkSideLength = 4;
    Chunk* c = MakeChunk({1, -1, 2});
    EXPECT_EQ(c->GetDataLength(), 64);
    // By axis: 1 * 4 * 2 = 8, -1 * 4 * 1 = -4 and 2 * 4 * 0.5 = 4. Block (1, 1, 1) then lies one
    // scaled step further, at (10, -3, 4.5).
    EXPECT_EQ(c->transform()->position(), glm::vec3(8, -4, 4));  // index * S * scale
    EXPECT_EQ(c->VoxelIndexToPosition(1, 1, 1), glm::vec3(10, -3, 4.5f));
    // Positions go to the nearest block: the offsets from the chunk divided by the scale are 1.05,
    // 0.8 and 1.2, and each becomes 1. Cutting off the fraction would turn the 0.8 into 0.
    EXPECT_EQ(c->PositionToVoxelIndex({10.1f, -3.2f, 4.6f}), Index(1, 1, 1));
}

}  // namespace
}  // namespace dravik::testing
