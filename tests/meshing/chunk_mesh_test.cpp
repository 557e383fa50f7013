// The chunk mesh builder on small hand-built chunks: what each arrangement
// of blocks gives to the render mesh and the two collision meshes, the face
// order and corners, tiles, splits and the handling of bad block data.
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/physics/mesh_collider.h"
#include "tests/meshing/meshing_fixture.h"
#include "world/chunk_manager.h"
#include "world/engine.h"

#include <gmock/gmock.h>

#include <functional>

namespace dravik::testing {
namespace {

// Builds small chunks from hand-placed blocks, has the chunk's creator mesh them and counts what
// comes out. SetUp defines the block types and one empty chunk; a test places voxels, rebuilds,
// then reads the rendered mesh, the solid collision mesh and the no-collide child. A face is four
// vertices and six indices, so most expectations are written as face counts. Settings and the
// chunk registry are static, so tests that loop over cases call TearDown and SetUp themselves to
// give each case a fresh world. The threshold tests for splits skip the rebuild and append
// geometry directly to reach exact vertex counts.
constexpr BlockId kStone = 1, kGlass = 2, kLeaves = 3, kWater = 4, kPlant = 5, kLadder = 6, kCustom = 10;

class ChunkMeshTest : public MeshingTest {
protected:
    void SetUp() override {
        MeshingTest::SetUp();
        Block(kStone, {.tiles = {{3, 4}}});
        // Submesh 1 keeps glass and leaves out of the triangle list that stone uses, so both lists
        // of the render mesh come into play.
        Block(kGlass, {.transparency = Transparency::transparent, .submesh = 1});
        Block(kLeaves, {.transparency = Transparency::semiTransparent, .submesh = 1});
        Block(kWater, {.transparency = Transparency::semiTransparent, .collider = ColliderType::none});
        // Only the collider differs from stone: the plant stays opaque to its neighbours, which
        // matters for the buried case below.
        Block(kPlant, {.collider = ColliderType::none});
        Block(kLadder, {.collider = ColliderType::mesh});
        centre = MakeChunk({0, 0, 0});
    }
    static size_t Indices(const Mesh& m) { return m.TriangleIndexCount(); }

public:
    using MeshingTest::Block;
    using MeshingTest::MakeChunk;
    // Public because the case lambdas reach it through a ChunkMeshTest reference, which C++ does
    // not allow for protected members from a derived test class. Each SetUp replaces the chunk, so
    // a pointer kept from before a TearDown is stale.
    Chunk* centre = nullptr;
};

TEST_F(ChunkMeshTest, WhatEachArrangementContributes) {
    struct Case {
        const char* name;
        std::function<void(ChunkMeshTest&)> setUp;
        int faces;       // render faces
        int solidFaces;  // solid collision faces
        // Counts whole cubes, not faces: such a block gets all six sides however many of them are
        // hidden.
        int noCollideCubes;
    };
    const Case cases[] = {
        {"empty chunk", [](ChunkMeshTest&) {}, 0, 0, 0},
        {"one stone", [](ChunkMeshTest& t) { t.centre->SetVoxelSimple(1, 1, 1, kStone); }, 6, 6, 0},
        {"two stones share no face",
         [](ChunkMeshTest& t) {
             // Two blocks have 12 faces; the touching pair is dropped from both the render mesh
             // and the collision mesh, leaving 10.
             t.centre->SetVoxelSimple(1, 1, 1, kStone);
             t.centre->SetVoxelSimple(2, 1, 1, kStone);
         },
         10, 10, 0},
        {"semi-transparent pair shows both touching faces",
         [](ChunkMeshTest& t) {
             t.centre->SetVoxelSimple(1, 1, 1, kLeaves);
             t.centre->SetVoxelSimple(1, 2, 1, kLeaves);
         },
         12, 12, 0},
        {"transparent pair shows neither touching face",
         [](ChunkMeshTest& t) {
             t.centre->SetVoxelSimple(1, 1, 1, kGlass);
             t.centre->SetVoxelSimple(1, 1, 2, kGlass);
         },
         10, 10, 0},
        {"stone beside glass: both faces show",
         [](ChunkMeshTest& t) {
             // Stone does not hide the glass face and glass does not hide the stone face, unlike
             // either block beside its own kind.
             t.centre->SetVoxelSimple(1, 1, 1, kStone);
             t.centre->SetVoxelSimple(1, 1, 2, kGlass);
         },
         12, 12, 0},
        {"collider none: a whole cube even when buried",
         [](ChunkMeshTest& t) {
             // Chunks here are 4 blocks a side, so 16 is the 4 by 4 top layer. The opaque plant
             // draws nothing and uncovers no stone face, yet it still gets its cube.
             Fill(t.centre, kStone);
             t.centre->SetVoxelSimple(1, 1, 1, kPlant);
         },
         16, 16, 1},  // the top layer faces the missing chunk above
        {"collider mesh: faces but no collision",
         [](ChunkMeshTest& t) { t.centre->SetVoxelSimple(2, 2, 2, kLadder); }, 6, 0, 0},
        {"water: drawn, walked through, still a target",
         [](ChunkMeshTest& t) { t.centre->SetVoxelSimple(2, 2, 2, kWater); }, 6, 0, 1},
        {"border block, neighbour missing: only up",
         [](ChunkMeshTest& t) { t.centre->SetVoxelSimple(0, 3, 0, kStone); }, 4, 4, 0},
        {"border block, neighbour missing, border faces on",
         [](ChunkMeshTest& t) {
             // With the setting off, the left and back faces towards missing chunks are left out
             // and the upward one is kept, which gave 4 above. Turning it on brings both back.
             Engine::ShowBorderFaces = true;
             t.centre->SetVoxelSimple(0, 3, 0, kStone);
         },
         6, 6, 0},
        {"border block judged by the loaded neighbour",
         [](ChunkMeshTest& t) {
             // The block touches two borders, left and down. The stone chunk hides one face and
             // the loaded empty chunk shows the other: 6 - 1 = 5.
             Chunk* left = t.MakeChunk({-1, 0, 0});
             Chunk* below = t.MakeChunk({0, -1, 0});
             Fill(left, kStone);  // hides the left face
             (void)below;         // air below shows the down face
             t.centre->SetVoxelSimple(0, 0, 1, kStone);
         },
         5, 5, 0},
        // A custom block (two quads, collider none) is copied whole unless
        // all six neighbours are solid; a missing chunk counts as air.
        {"custom block enclosed by stone",
         [](ChunkMeshTest& t) {
             // Enclosed on all six sides, the custom block adds neither its quads nor a no-collide
             // cube, so the result equals that of the surrounding stone alone.
             t.Block(kCustom, {.collider = ColliderType::none, .mesh = StripMesh(8), .custom = true});
             Fill(t.centre, kStone);
             t.centre->SetVoxelSimple(1, 1, 1, kCustom);
         },
         16, 16, 0},  // only the top layer's faces towards the missing chunk above
        {"custom block enclosed but for a missing chunk",
         [](ChunkMeshTest& t) {
             // At y = 3 the block replaces one stone of the top layer, leaving 15 stone faces. The
             // missing chunk above counts as air, so its two quads are copied and its cube is
             // made.
             t.Block(kCustom, {.collider = ColliderType::none, .mesh = StripMesh(8), .custom = true});
             Fill(t.centre, kStone);
             t.centre->SetVoxelSimple(1, 3, 1, kCustom);
         },
         15 + 2, 15, 1},
        // Air beside the border block: the left face shows only when the
        // neighbour is read, and hides when it reads as not loaded.
        {"a neighbour that spawned since the last link is found by the rebuild",
         [](ChunkMeshTest& t) {
             // The false leaves the new chunk unlinked. Had the rebuild trusted its old links, the
             // left face would be missing and the count would be 5.
             t.MakeChunk({-1, 0, 0}, false);
             t.centre->SetVoxelSimple(0, 1, 1, kStone);
         },
         6, 6, 0},
        {"a destroyed neighbour reads as not loaded",
         [](ChunkMeshTest& t) {
             // Destroyed after being linked, so the rebuild must notice that the chunk is gone
             // instead of reading through the old link.
             Scene::DestroyImmediate(t.MakeChunk({-1, 0, 0})->gameObject());
             t.centre->SetVoxelSimple(0, 1, 1, kStone);
         },
         5, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.setUp(*this);
        Creator(centre)->RebuildMesh();
        const Mesh& m = Rendered(centre);
        EXPECT_EQ(m.vertexCount(), 4 * c.faces);
        EXPECT_EQ(m.uv.size(), static_cast<size_t>(4 * c.faces));
        EXPECT_EQ(Indices(m), static_cast<size_t>(6 * c.faces));
        // Both submeshes exist even for the empty chunk.
        EXPECT_EQ(m.subMeshCount(), 2);
        const Mesh& solid = Creator(centre)->SolidCollisionMesh();
        EXPECT_EQ(solid.vertexCount(), 4 * c.solidFaces);
        EXPECT_EQ(Indices(solid), static_cast<size_t>(6 * c.solidFaces));
        EXPECT_EQ(centre->gameObject()->GetComponent<MeshCollider>()->triangleCount(), 2 * c.solidFaces);
        GameObject* child = NoCollideChild(centre);
        // An empty no-collide mesh must not leave a child object behind, so its presence is tested
        // in both directions.
        ASSERT_EQ(child != nullptr, c.noCollideCubes > 0);
        if (child) {
            // One cube is six faces of two triangles each.
            EXPECT_EQ(child->GetComponent<MeshCollider>()->triangleCount(), 12 * c.noCollideCubes);
        }
        TearDown();
    }
    // gtest calls TearDown once more after the body, and the loop has already torn down its last
    // world. An ASSERT that leaves the loop early skips both calls and stays paired.
    SetUp();
}

// A chunk of one solid id inside neighbours of that id is skipped whole;
// one hole in a neighbour's touching layer must still show its face, and a
// hole one layer further in must not.
TEST_F(ChunkMeshTest, BuriedChunkShowsOnlyFacesTowardsHolesInTouchingLayers) {
    struct Case {
        Direction side;
        Index hole;  // in that neighbour
        int faces;
    };
    // The right neighbour touches this chunk with its x = 0 layer, so a hole at {0, 2, 1} uncovers
    // the face of block (3, 2, 1). The same hole at x = 1 lies behind another stone and uncovers
    // nothing.
    const Case cases[] = {
        {Direction::right, {0, 2, 1}, 1}, {Direction::left, {3, 1, 2}, 1},  {Direction::up, {2, 0, 3}, 1},
        {Direction::down, {1, 3, 0}, 1},  {Direction::forward, {3, 3, 0}, 1}, {Direction::back, {0, 0, 3}, 1},
        {Direction::right, {1, 2, 1}, 0}, {Direction::left, {2, 1, 2}, 0},
    };
    // Round -1 has no hole at all: the fully buried chunk must come out empty.
    for (int round = -1; round < static_cast<int>(std::size(cases)); ++round) {
        SCOPED_TRACE(round);
        SetUp();
        Fill(centre, kStone);
        Chunk* around[kDirectionCount];
        // Fills each neighbour as it is made and keeps its pointer under the direction's number,
        // which the hole below uses to find it.
        for (int d = 0; d < kDirectionCount; ++d) Fill(around[d] = MakeChunk(kDirectionStep[d]), kStone);
        int faces = 0;
        if (round >= 0) {
            const Case& c = cases[round];
            around[static_cast<int>(c.side)]->SetVoxelSimple(c.hole.x, c.hole.y, c.hole.z, 0);
            faces = c.faces;
        }
        Creator(centre)->RebuildMesh();
        EXPECT_EQ(Rendered(centre).vertexCount(), 4 * faces);
        EXPECT_EQ(Creator(centre)->SolidCollisionMesh().vertexCount(), 4 * faces);
        TearDown();
    }
    SetUp();
}

TEST_F(ChunkMeshTest, OneBlockInFaceOrderWithExactCorners) {
    centre->SetVoxelSimple(1, 2, 2, kStone);
    Creator(centre)->RebuildMesh();
    const Mesh& m = Rendered(centre);
    ASSERT_EQ(m.vertexCount(), 24);
    // Corner A of each face in the order forward, back, up, down, right, left.
    const float e = 0.5001f, h = 0.5f;
    // The block is centred on (1, 2, 2). Each face lies exactly 0.5 out along its own axis, but
    // its corners reach 0.5001 sideways, so neighbouring faces overlap by a hair.
    const glm::vec3 firstCorner[] = {{1 + e, 2 + e, 2 + h}, {1 - e, 2 + e, 2 - h}, {1 - e, 2 + h, 2 + e},
                                     {1 - e, 2 - h, 2 - e}, {1 + h, 2 + e, 2 - e}, {1 - h, 2 + e, 2 + e}};
    for (int f = 0; f < 6; ++f) EXPECT_EQ(m.vertices[static_cast<size_t>(4 * f)], firstCorner[f]) << "face " << f;
    const auto& tris = m.GetTriangles(0);
    ASSERT_EQ(tris.size(), 36u);
    // Every quad uses the pattern 0 1 3, 1 2 3, and the second face repeats it shifted by its four
    // vertices.
    EXPECT_EQ(std::vector<uint32_t>(tris.begin(), tris.begin() + 12),
              (std::vector<uint32_t>{0, 1, 3, 1, 2, 3, 4, 5, 7, 5, 6, 7}));
    EXPECT_TRUE(m.GetTriangles(1).empty());
    // Solid collision lies on the exact block surface.
    const Mesh& solid = Creator(centre)->SolidCollisionMesh();
    ASSERT_EQ(solid.vertexCount(), 24);
    EXPECT_EQ(solid.vertices[0], glm::vec3(1.5f, 2.5f, 2.5f));
    // Blocks sit on whole coordinates, so an exact surface has a fraction of 0.5 on every axis.
    // The render mesh's 0.5001 would fail here.
    for (const glm::vec3& v : solid.vertices)
        for (int a = 0; a < 3; ++a) EXPECT_EQ(v[a] - std::floor(v[a]), 0.5f);
}

TEST_F(ChunkMeshTest, TilesAreScaledInsetAndPickedPerFacing) {
    // Up, down, then the third tile for the four sides.
    Block(7, {.tiles = {{1, 0}, {2, 0}, {3, 5}}, .customSides = true});
    centre->SetVoxelSimple(1, 1, 1, 7);
    struct Case {
        float padding;
        glm::vec2 forwardA, upC;  // top-left of the forward face, bottom-right of the top
    };
    // A tile is an eighth of the texture. The side tile {3, 5} starts at u = 3t and its top edge
    // is v = (5 + 1)t = 6t.
    const float t = 0.125f;
    // A padding of 0.25 pulls each edge in by a quarter of a tile: the side's corner moves from
    // (0.375, 0.75) to (0.40625, 0.71875).
    const Case cases[] = {
        {0.f, {3 * t, 6 * t}, {2 * t, 0.f}},
        {0.25f, {3 * t + t / 4, 6 * t - t / 4}, {2 * t - t / 4, t / 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.padding);
        // The world is kept between these cases: the changed padding by itself makes the rebuild
        // refresh its block table.
        Engine::TexturePadding = c.padding;
        Creator(centre)->RebuildMesh();
        const Mesh& m = Rendered(centre);
        ASSERT_EQ(m.uv.size(), 24u);
        EXPECT_FLOAT_EQ(m.uv[0].x, c.forwardA.x);
        EXPECT_FLOAT_EQ(m.uv[0].y, c.forwardA.y);
        // Up is the third face, so its vertices start at 8, and corner C is the third of its four.
        EXPECT_FLOAT_EQ(m.uv[8 + 2].x, c.upC.x);
        EXPECT_FLOAT_EQ(m.uv[8 + 2].y, c.upC.y);
    }
    EXPECT_EQ(MeshBlockTable::BuildCount() > 0, true);
}

TEST_F(ChunkMeshTest, CollidersOffKeepTheOldMeshAndMakeNoChild) {
    centre->SetVoxelSimple(1, 1, 1, kStone);
    centre->SetVoxelSimple(2, 1, 1, kWater);
    Creator(centre)->RebuildMesh();
    auto* collider = centre->gameObject()->GetComponent<MeshCollider>();
    ASSERT_EQ(collider->triangleCount(), 12);
    ASSERT_NE(NoCollideChild(centre), nullptr);

    // With colliders off, a rebuild leaves the solid collider as it was. The stone is removed
    // below, so 12 triangles afterwards can only be the old ones.
    Engine::GenerateColliders = false;
    centre->SetVoxelSimple(1, 1, 1, 0);
    Creator(centre)->RebuildMesh();
    EXPECT_EQ(collider->triangleCount(), 12);
    EXPECT_EQ(NoCollideChild(centre), nullptr);  // the old one goes with the other children
    // These are the six faces of the water that remains: drawing goes on without colliders.
    EXPECT_EQ(Rendered(centre).vertexCount(), 24);
}

TEST_F(ChunkMeshTest, RebuildsReuseTheTableAndTheirLists) {
    Fill(centre, kStone);
    for (int x = 0; x < 4; x += 2) centre->SetVoxelSimple(x, 1, 1, 0);
    Creator(centre)->RebuildMesh();
    const int builds = MeshBlockTable::BuildCount();
    // Taken after the first rebuild, when the lists have already grown to the size this chunk
    // needs.
    const size_t capacity = Creator(centre)->Vertices.Capacity();
    Creator(centre)->RebuildMesh();
    EXPECT_EQ(MeshBlockTable::BuildCount(), builds);
    EXPECT_EQ(Creator(centre)->Vertices.Capacity(), capacity);
    // The lists are emptied once the mesh is made but keep their memory, which is why the capacity
    // above can stay the same.
    EXPECT_TRUE(Creator(centre)->Vertices.empty());
    // A changed setting the table holds makes the next rebuild build it again.
    Engine::TexturePadding = 0.1f;
    Creator(centre)->RebuildMesh();
    EXPECT_EQ(MeshBlockTable::BuildCount(), builds + 1);
}

// ---- splits ----

class MeshSplitTest : public ChunkMeshTest {
protected:
    // The custom block's vertices, then one stone face, through the named
    // operations the rebuild is made of.
    void CustomThenFace(int customVertices) { Custom(20, customVertices, 0); }
    // Registers a custom block with a strip mesh of the wanted size and appends that mesh to the
    // creator's lists, with no rebuild. This lets a test stand at an exact vertex count. Each call
    // in a test uses its own id, because a block type holds one mesh.
    void Custom(BlockId id, int vertices, int x) {
        MeshPtr mesh = StripMesh(vertices);
        Block(id, {.collider = ColliderType::none, .mesh = mesh, .custom = true});
        auto* creator = Creator(centre);
        // No rebuild has run to prepare the creator, so this is done by hand, and skipped on a
        // second call in the same world.
        if (!creator->initialized) creator->Initialize();
        creator->CreateCustomMesh(id, x, 0, 0, mesh.get());
    }
};

TEST_F(MeshSplitTest, CubeFaceThresholdSplitsPast65530) {
    struct Case {
        int before;  // vertices before the face
        size_t containers;
        size_t left;  // vertices left in the lists
    };
    // The check comes after the face is added. 65526 + 4 = 65530 may stay, while 65527 + 4 = 65531
    // is past the limit, so everything, the new face included, moves to a container and the lists
    // end empty.
    const Case cases[] = {{65525, 0, 65529}, {65526, 0, 65530}, {65527, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        SetUp();
        // Adds just the custom vertices, whatever its name says; the face is the CreateFace call
        // further down.
        CustomThenFace(c.before);
        ASSERT_EQ(Creator(centre)->Vertices.size(), static_cast<size_t>(c.before));
        Creator(centre)->CreateFace(kStone, Facing::up, ColliderType::cube, 1, 1, 1);
        EXPECT_EQ(Containers(centre).size(), c.containers);
        EXPECT_EQ(Creator(centre)->Vertices.size(), c.left);
        TearDown();
    }
    SetUp();
}

TEST_F(MeshSplitTest, CustomMeshThresholdSplitsAt65535) {
    struct Case {
        int first, second;
        size_t containers;
    };
    // Unlike a cube face, a custom mesh is checked before it is appended, so the sum that would
    // reach 65535 is never stored in one list.
    const Case cases[] = {{65520, 14, 0}, {65520, 15, 1}};  // 65534 is appended; 65535 splits first
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        SetUp();
        CustomThenFace(c.first);
        Custom(21, c.second, 1);
        EXPECT_EQ(Containers(centre).size(), c.containers);
        TearDown();
    }
    SetUp();
}

TEST_F(MeshSplitTest, AFaceAfterACustomMeshNeverOverflowsTheIndexRange) {
    // 65534 vertices of custom meshes: the next face would make 65538.
    Custom(20, 65520, 0);
    Custom(21, 14, 1);
    ASSERT_EQ(Containers(centre).size(), 0u);
    // Checking after the face would come too late here, since 65534 + 4 is already past 65535. The
    // full lists must be split off first, which leaves the container at 65534 and the face's four
    // vertices alone in the lists.
    Creator(centre)->CreateFace(kStone, Facing::up, ColliderType::cube, 1, 1, 1);
    const auto containers = Containers(centre);
    ASSERT_EQ(containers.size(), 1u);
    EXPECT_EQ(containers[0]->vertexCount(), 65534);
    EXPECT_EQ(Creator(centre)->Vertices.size(), 4u);
}

TEST_F(MeshSplitTest, CollisionCoversTheWholeChunkAcrossSplits) {
    // A 3D checkerboard of 24³ stones: 6912 blocks, 41472 faces, over two splits.
    Engine::ChunkSideLength = 24;
    // The square of the side length is stored separately, so the two settings have to be changed
    // together.
    Engine::SquaredSideLength = 576;
    // The fixture's chunk was made with the old side length and must not be found as a neighbour
    // of the big one.
    ChunkManager::Chunks.clear();
    Chunk* big = MakeChunk({5, 0, 0});
    for (int x = 0; x < 24; ++x)
        for (int y = 0; y < 24; ++y)
            for (int z = 0; z < 24; ++z)
                if ((x + y + z) % 2 == 0) big->SetVoxelSimple(x, y, z, kStone);
    // On the checkerboard no two stones touch by a face, so with border faces on every stone shows
    // all six and the totals are exact.
    Engine::ShowBorderFaces = true;
    Creator(big)->RebuildMesh();
    size_t rendered = static_cast<size_t>(Rendered(big).vertexCount());
    // Faces add four vertices at a time, so the lists first pass 65530 at 65532. Two containers
    // take 131064 of the 165888 vertices and the chunk's own mesh keeps the other 34824.
    for (const Mesh* m : Containers(big)) {
        EXPECT_LE(m->vertexCount(), 65535);
        rendered += static_cast<size_t>(m->vertexCount());
    }
    EXPECT_EQ(Containers(big).size(), 2u);
    EXPECT_EQ(rendered, 6912u * 6 * 4);
    // Splitting divides the render mesh only: the single solid collider must hold the triangles of
    // all 41472 faces.
    EXPECT_EQ(big->gameObject()->GetComponent<MeshCollider>()->triangleCount(), 6912 * 6 * 2);
    // The next rebuild removes the containers of this one.
    EndFrame();
    Creator(big)->RebuildMesh();
    EndFrame();
    // Two and not four: the containers of the first rebuild are gone once the frame has ended.
    EXPECT_EQ(Containers(big).size(), 2u);
    EXPECT_EQ(big->transform()->children().size(), 2u);
}

// ---- bad block data ----

TEST_F(ChunkMeshTest, BadBlockDataMeshesAsNothingAndIsSaidOncePerRebuild) {
    struct Case {
        const char* name;
        BlockSpec spec;  // block 9's type; unset tiles mean none
        bool defined;
        const char* message;
        int faces, solidFaces;
    };
    // Makes a strip of the given number of quads, then spoils it. Too small a uvs leaves vertices
    // without coordinates, and a non-zero extraIndex adds a triangle naming that vertex. With two
    // quads the vertices are 0 to 7, so index 8 is the first one past the end.
    auto bad = [](int quads, int uvs, uint32_t extraIndex) {
        MeshPtr m = StripMesh(4 * quads);
        m->uv.resize(static_cast<size_t>(uvs));
        if (extraIndex) m->submeshes[0].insert(m->submeshes[0].end(), {0, 1, extraIndex});
        return m;
    };
    // A bad material stops drawing but not collision: two blocks of six faces give 12 solid faces.
    // An unknown type or an unusable custom mesh gives neither.
    const Case cases[] = {
        {"no type", {}, false, "Kubrel: Invalid voxel id: 9", 0, 0},
        {"material past the renderer's", {.submesh = 2}, true, "uses material index 2, but the chunk prefab only has 2",
         0, 12},
        {"negative material", {.submesh = -1}, true, "has a material index lower than 0", 0, 12},
        {"custom without a mesh", {.custom = true}, true,
         "Kubrel: The voxel id 9 uses a custom mesh, but no mesh has been assigned!", 0, 0},
        {"custom mesh with too few UVs", {.mesh = bad(2, 7, 0), .custom = true}, true, "texture coordinates", 0, 0},
        {"custom mesh naming a vertex past its end", {.mesh = bad(2, 8, 8), .custom = true}, true, "names vertex 8",
         0, 0},
        {"custom mesh too large", {.mesh = StripMesh(65531), .custom = true}, true, "65531 vertices", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.defined) Block(9, c.spec);
        centre->SetVoxelSimple(1, 1, 1, 9);
        // A second block of the same bad type tells one message per rebuild apart from one per
        // block.
        centre->SetVoxelSimple(2, 2, 2, 9);
        for (int rebuild = 0; rebuild < 2; ++rebuild) {
            // Captured afresh for each rebuild, so the count below belongs to that rebuild alone.
            LogCapture log;
            Creator(centre)->RebuildMesh();
            int said = 0;
            for (const auto& line : log.Lines())
                if (line.text.find(c.message) != std::string::npos) ++said;
            // Refused meshes are said when the table is built, not on every rebuild.
            const bool perRebuild = c.spec.mesh == nullptr;
            // The condition groups as (perRebuild or first rebuild) ? 1 : 0. A refused mesh is
            // reported in the first round only, as the second reuses the table.
            EXPECT_EQ(said, perRebuild || rebuild == 0 ? 1 : 0) << "rebuild " << rebuild;
            EXPECT_EQ(Rendered(centre).vertexCount(), 4 * c.faces);
            EXPECT_EQ(Creator(centre)->SolidCollisionMesh().vertexCount(), 4 * c.solidFaces);
        }
        TearDown();
    }
    SetUp();
}

TEST_F(ChunkMeshTest, StoredNotLoadedIdMeshesAsEmpty) {
    // Puts the marker for an unloaded neighbour into the chunk's own data. It has to pass as air,
    // without the invalid id message that an undefined block gets.
    centre->SetVoxelSimple(1, 1, 1, kNotLoaded);
    LogCapture log;
    Creator(centre)->RebuildMesh();
    EXPECT_EQ(Rendered(centre).vertexCount(), 0);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ChunkMeshTest, TypeWithoutTexturesUsesTheFirstTileAndWarnsOncePerTableBuild) {
    Block(8, {.tiles = {}});
    centre->SetVoxelSimple(1, 1, 1, 8);
    centre->SetVoxelSimple(2, 2, 2, 8);
    LogCapture log;
    Creator(centre)->RebuildMesh();
    // The second rebuild reuses the table, so it must not repeat the warning.
    Creator(centre)->RebuildMesh();
    int warned = 0;
    for (const auto& line : log.Lines())
        if (line.text == "Kubrel: Block 8 has no defined textures! Using default texture.") ++warned;
    EXPECT_EQ(warned, 1);
    const Mesh& m = Rendered(centre);
    ASSERT_EQ(m.uv.size(), 48u);
    // Tile {0, 0} without padding has its top-left corner at u = 0 and v = (0 + 1) * 0.125.
    EXPECT_EQ(m.uv[0], glm::vec2(0.f, 0.125f));
}

}  // namespace
}  // namespace dravik::testing
