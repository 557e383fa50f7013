// The fast builder against the literal reference on random chunks: every
// transparency and collider kind, custom and unknown ids, neighbours present
// or missing, random settings. Both must give the same lists in the same order.
#include "engine/core/log.h"
#include "tests/meshing/meshing_fixture.h"
#include "tests/meshing/naive_mesh_builder.h"
#include "world/chunk_manager.h"
#include "world/engine.h"

#include <random>

namespace dravik::testing {
namespace {

class MeshPropertyTest : public MeshingTest {
protected:
    void RandomBlocks(std::mt19937& rng) {
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        for (BlockId id = 1; id <= 12; ++id) {
            BlockSpec spec;
            spec.transparency = static_cast<Transparency>(pick(3));
            spec.collider = static_cast<ColliderType>(pick(3));
            spec.submesh = pick(8) == 0 ? materials : pick(materials);  // now and then past the renderer's materials
            spec.customSides = pick(2) == 0;
            spec.tiles.clear();
            for (int t = pick(7); t > 0; --t) spec.tiles.push_back({pick(8), pick(8)});
            if (pick(4) == 0) {
                spec.custom = true;
                spec.rotation = static_cast<MeshRotation>(pick(4));
                if (pick(6) != 0) {
                    spec.mesh = StripMesh(4 + 4 * pick(3));
                    // Turns must show: give the mesh an off-centre vertex.
                    spec.mesh->vertices[0] = {0.4f, 0.1f, -0.3f};
                }
            }
            Block(id, spec);
        }
        // 13 and 14 have no type; 15 lies past the table's end.
    }

    // Ids 1-15 on a share of the blocks, air elsewhere.
    static void RandomFill(Chunk* c, std::mt19937& rng, unsigned percentFilled) {
        for (auto& b : c->VoxelData)
            b = rng() % 100 < percentFilled ? static_cast<BlockId>(1 + rng() % 15) : kEmptyBlock;
    }
};


TEST_F(MeshPropertyTest, FastBuilderMatchesTheReference) {
    const int rounds = Sanitized() ? 10 : 60;
    std::mt19937 rng(20261223);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        // Now and then more materials than the builder keeps list ends for
        // in its fast loop.
        materials = round % 7 == 3 ? 6 : 2;
        SetUp();
        // Mostly small chunks; now and then one block, the usual sixteen
        // (whose rows are coded as fixed-size copies), one whose rows take
        // two vectors, or one too wide for them (the wide ones sparse, so
        // they stay in one render mesh).
        const int sides[10] = {5, 5, 16, 1, 5, 5, 20, 5, 5, 33};
        const int side = sides[round % 10];
        const unsigned filled = side > 16 ? 5 : 60;
        Engine::ChunkSideLength = side;
        Engine::SquaredSideLength = side * side;
        Engine::ShowBorderFaces = rng() % 2 == 0;
        Engine::GenerateColliders = rng() % 3 != 0;
        Engine::TexturePadding = (rng() % 2) * 0.03125f;
        RandomBlocks(rng);
        Chunk* centre = MakeChunk({0, 0, 0});
        RandomFill(centre, rng, filled);
        for (int d = 0; d < kDirectionCount; ++d)
            if (rng() % 3 != 0) RandomFill(MakeChunk(kDirectionStep[d]), rng, filled);
        LinkAll();

        LogCapture quiet;
        const NaiveChunkMesh want = NaiveBuildChunk(*centre, materials, *Creator(centre)->Cube);
        Creator(centre)->RebuildMesh();
        const Mesh& got = Rendered(centre);
        ASSERT_EQ(got.vertices, want.Vertices);
        ASSERT_EQ(got.uv, want.UVs);
        ASSERT_EQ(got.subMeshCount(), materials);
        for (int i = 0; i < materials; ++i) ASSERT_EQ(got.GetTriangles(i), want.Faces[static_cast<size_t>(i)]);
        if (Engine::GenerateColliders) {
            const Mesh& solid = Creator(centre)->SolidCollisionMesh();
            ASSERT_EQ(solid.vertices, want.SolidColliderVertices);
            ASSERT_EQ(solid.GetTriangles(0), want.SolidColliderFaces);
            GameObject* child = NoCollideChild(centre);
            ASSERT_EQ(child != nullptr, !want.NoCollideVertices.empty());
            if (child) {
                ASSERT_EQ(Creator(centre)->NoCollideMesh().vertices, want.NoCollideVertices);
                ASSERT_EQ(Creator(centre)->NoCollideMesh().GetTriangles(0), want.NoCollideFaces);
            }
        } else {
            ASSERT_TRUE(want.SolidColliderVertices.empty() && want.NoCollideVertices.empty());
            ASSERT_EQ(NoCollideChild(centre), nullptr);
        }
        TearDown();
    }
    SetUp();
}

}  // namespace
}  // namespace dravik::testing
