// The builder with the real parts around it: the shipped atlas and chunk
// template, the camera's matrices under the renderer's cull setting, and
// the physics world's colliders.
#include "content/atlas/atlas.h"
#include "engine/core/file.h"
#include "engine/core/frame.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture.h"
#include "meshing/block_meshes.h"
#include "tests/meshing/meshing_fixture.h"
#include "tests/meshing/screen_winding.h"
#include "world/chunk_manager.h"
#include "world/engine.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

namespace dravik::testing {
namespace {

constexpr BlockId kGrass = 2, kStone = 3, kTallGrass = 12, kSapling = 200, kFirstStep = 201;

class ShippedContentTest : public MeshingTest {
protected:
    void SetUp() override {
        MeshingTest::SetUp();
        Engine::Blocks = {};
        for (int id : {0, 1, 2, 3, 9, 10, 12, 200, 201, 202, 203, 204}) {
            GameObject* block = Templates::Find("blocks/block_" + std::to_string(id));
            ASSERT_NE(block, nullptr) << id;
            if (Engine::Blocks.entries.size() <= static_cast<size_t>(id)) Engine::Blocks.entries.resize(id + 1);
            Engine::Blocks.entries[static_cast<size_t>(id)] = block;
        }
        // The block files name their shapes; the meshing types registered them.
        for (BlockId id = kSapling; id < kFirstStep + 4; ++id)
            ASSERT_NE(Engine::Blocks.entries[id]->GetComponent<Voxel>()->VMesh.mesh, nullptr) << id;
        Engine::TextureUnit = atlas::kTextureUnit;
        Engine::TexturePadding = 0.f;
        Engine::ChunkSideLength = 16;
        Engine::SquaredSideLength = 256;
        MeshBlockTable::Invalidate();
        chunkTemplate = Templates::Find("chunk");
        ASSERT_NE(chunkTemplate, nullptr);
    }
    Chunk* ShippedChunk(const Index& at) {
        GameObject* go = Instantiate(chunkTemplate, at.ToVector3(), glm::quat(1.f, 0.f, 0.f, 0.f));
        LinkAll();
        return go->GetComponent<Chunk>();
    }
};

TEST(Atlas, DrawingAgainGivesTheCommittedBytes) {
    const auto committed = File::ReadAll(ContentDir() + "/atlas/atlas.png");
    ASSERT_TRUE(committed.has_value());
    const auto png = atlas::EncodePng(atlas::Draw());
    EXPECT_EQ(std::string(png.begin(), png.end()), *committed);
}

// The land is covered with one-block steps whose sides are grass sides;
// with only a thin band of grass they showed as dark dirt wedges on the
// green. Rows are counted from the tile's bottom, as the faces map them.
TEST(Atlas, AGrassSideIsGrassOverItsTopHalfAndDirtBelow) {
    const std::vector<uint8_t> rgba = atlas::Draw();
    auto greenShare = [&](int fromRow, int toRow) {
        int green = 0, all = 0;
        for (int row = fromRow; row < toRow; ++row)
            for (int x = 0; x < atlas::kTile; ++x) {
                const int px = atlas::kGrassSide.x * atlas::kTile + x;
                const int py = atlas::kSize - 1 - (atlas::kGrassSide.y * atlas::kTile + row);  // image rows run down
                const uint8_t* p = &rgba[(static_cast<size_t>(py) * atlas::kSize + px) * 4];
                green += p[1] > p[0] && p[1] > p[2];
                ++all;
            }
        return static_cast<double>(green) / all;
    };
    const int t = atlas::kTile;
    EXPECT_GT(greenShare(t - t / 4, t), 0.99) << "the top quarter";
    EXPECT_GT(greenShare(t / 2, t), 0.75) << "the top half";
    EXPECT_LT(greenShare(0, t / 3), 0.01) << "the bottom third is dirt";
}

TEST_F(ShippedContentTest, FaceUvsCutTheirTileFromTheAtlasLowerLeft) {
    Chunk* c = ShippedChunk({0, 0, 0});
    c->SetVoxelSimple(1, 1, 1, kGrass);
    Creator(c)->RebuildMesh();
    const Mesh& m = Rendered(c);
    ASSERT_EQ(m.uv.size(), 24u);

    const auto texture = Texture2D::LoadPNG(ContentDir() + "/atlas/atlas.png");
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->width(), atlas::kSize);
    const auto* renderer = c->gameObject()->GetComponent<MeshRenderer>();
    ASSERT_EQ(renderer->materials.size(), 2u);
    EXPECT_EQ(renderer->materials[0]->mainTexture->filterMode, FilterMode::Point);

    const std::vector<uint8_t> drawn = atlas::Draw();
    // Faces in order forward, back, up, down, right, left; grass: side, top and ground tiles.
    const atlas::TilePos tiles[6] = {atlas::kGrassSide, atlas::kGrassSide, atlas::kGrassTop,
                                     atlas::kGround,    atlas::kGrassSide, atlas::kGrassSide};
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        // D is the tile's bottom-left, B its top-right.
        const glm::vec2 d = m.uv[static_cast<size_t>(4 * f + 3)] * static_cast<float>(atlas::kSize);
        const glm::vec2 b = m.uv[static_cast<size_t>(4 * f + 1)] * static_cast<float>(atlas::kSize);
        EXPECT_EQ(d, glm::vec2(32.f * tiles[f].x, 32.f * tiles[f].y));
        EXPECT_EQ(b - d, glm::vec2(32.f));
        for (int y = 0; y < atlas::kTile; y += 5)
            for (int x = 0; x < atlas::kTile; x += 5) {
                const glm::vec4 px = texture->GetPixel(static_cast<int>(d.x) + x, static_cast<int>(d.y) + y);
                const int row = atlas::kSize - 1 - (tiles[f].y * atlas::kTile + y);
                const uint8_t* want = &drawn[(static_cast<size_t>(row) * atlas::kSize + tiles[f].x * atlas::kTile + x) * 4];
                EXPECT_NEAR(px.r * 255.f, want[0], 0.5f);
                EXPECT_NEAR(px.g * 255.f, want[1], 0.5f);
            }
    }
}

// Every triangle of `m` whose face points towards the eye must be clockwise
// on screen (the renderer draws clockwise fronts and culls the backs).
void ExpectFrontsClockwise(const Mesh& m, const std::vector<uint32_t>& tris, glm::vec3 eye, int& seen) {
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        const glm::vec3 a = m.vertices[tris[i]], b = m.vertices[tris[i + 1]], c = m.vertices[tris[i + 2]];
        const glm::vec3 centre = (a + b + c) / 3.f;
        // Seen from outside: the eye on the side the block's surface faces.
        if (glm::dot(glm::cross(b - a, c - a), eye - centre) <= 0.f) continue;
        EXPECT_LT(ScreenWinding(eye, centre, a, b, c), 0.f) << "triangle " << i / 3;
        ++seen;
    }
}

TEST_F(ShippedContentTest, FacesSeenFromOutsideAreClockwiseThroughTheCamera) {
    Chunk* c = ShippedChunk({0, 0, 0});
    c->SetVoxelSimple(4, 4, 4, kStone);
    for (int r = 0; r < 4; ++r) c->SetVoxelSimple(8 + 2 * r, 4, 4, static_cast<BlockId>(kFirstStep + r));
    Creator(c)->RebuildMesh();
    const Mesh& m = Rendered(c);
    ASSERT_EQ(m.GetTriangles(0).size(), 36u + 4 * 72u);
    // The outward normal of the cube faces must agree with the corners' own
    // cross product, so check it against the block centre as well.
    for (size_t i = 0; i < 36; i += 3) {
        const auto& t = m.GetTriangles(0);
        const glm::vec3 a = m.vertices[t[i]], b = m.vertices[t[i + 1]], cc = m.vertices[t[i + 2]];
        EXPECT_GT(glm::dot(glm::cross(b - a, cc - a), (a + b + cc) / 3.f - glm::vec3(4, 4, 4)), 0.f);
    }
    int seen = 0;
    const glm::vec3 eyes[] = {{4, 4, 12}, {4, 4, -6}, {4, 12, 4}, {4, -6, 4}, {14, 4, 4}, {-6, 4, 4},
                              {11, 9, 14}, {11, 9, -6}, {24, 9, 4}, {0, 9, 4}};
    for (const glm::vec3& eye : eyes) ExpectFrontsClockwise(m, m.GetTriangles(0), eye, seen);
    EXPECT_GT(seen, 60);
}

TEST_F(ShippedContentTest, StepRotationsTurnAboutTheBlockCentre) {
    // The upper half sits over +z as modelled; left turns +x into +z, so
    // turned left it sits over -x, and right over +x.
    struct Case {
        BlockId id;
        glm::vec3 upperCentre;  // of the upper half, relative to the block
    };
    const Case cases[] = {{kFirstStep, {0, 0.25f, 0.25f}},
                          {kFirstStep + 1, {0, 0.25f, -0.25f}},
                          {kFirstStep + 2, {-0.25f, 0.25f, 0}},
                          {kFirstStep + 3, {0.25f, 0.25f, 0}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.id);
        SetUp();
        Chunk* c = ShippedChunk({0, 0, 0});
        c->SetVoxelSimple(3, 3, 3, k.id);
        Creator(c)->RebuildMesh();
        const Mesh& m = Rendered(c);
        ASSERT_EQ(m.vertexCount(), 48);
        glm::vec3 sum(0.f);
        for (int i = 24; i < 48; ++i) sum += m.vertices[static_cast<size_t>(i)];
        const glm::vec3 centre = sum / 24.f - glm::vec3(3.f);
        EXPECT_NEAR(centre.x, k.upperCentre.x, 1e-5f);
        EXPECT_NEAR(centre.y, k.upperCentre.y, 1e-5f);
        EXPECT_NEAR(centre.z, k.upperCentre.z, 1e-5f);
        // Collider mesh: the turned mesh is solid and a whole cube goes to the no-collide child.
        EXPECT_EQ(Creator(c)->SolidCollisionMesh().vertices, m.vertices);
        EXPECT_NE(NoCollideChild(c), nullptr);
        TearDown();
    }
    SetUp();
}

class ChunkPhysicsTest : public ShippedContentTest {
protected:
    void SetUp() override {
        ShippedContentTest::SetUp();
        Time::SetFixedDeltaTime(0.02f);
        Physics::SetGravity({0.f, -9.81f, 0.f});
        // What the world's start-up does for the no-collide layer.
        for (int layer = 0; layer <= 30; ++layer) Physics::IgnoreLayerCollision(kNoCollideLayer, layer);
    }
    static Rigidbody* Ball(glm::vec3 at) {
        GameObject* o = GameObject::Create("ball");
        o->transform()->SetPosition(at);
        o->AddComponent<SphereCollider>()->radius = 0.25f;
        return o->AddComponent<Rigidbody>();
    }
};

TEST_F(ChunkPhysicsTest, BodiesRestOnSolidBlocksAndFallThroughPlantsThatRaysStillHit) {
    Chunk* c = ShippedChunk({0, 0, 0});
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z) c->SetVoxelSimple(x, 2, z, kStone);
    c->SetVoxelSimple(8, 2, 8, kTallGrass);  // collider none, in the floor
    c->SetVoxelSimple(4, 3, 4, kSapling);    // a custom block, collider none, on the floor
    Creator(c)->RebuildMesh();
    Rigidbody* resting = Ball({4.f, 5.f, 12.f});
    Rigidbody* falling = Ball({8.f, 5.f, 8.f});
    Rigidbody* throughPlant = Ball({4.f, 5.f, 4.f});
    for (int i = 0; i < 150; ++i) Frame::Step(Time::fixedDeltaTime());
    EXPECT_NEAR(resting->transform()->position().y, 2.75f, 0.05f);
    EXPECT_LT(falling->transform()->position().y, 0.f);
    EXPECT_NEAR(throughPlant->transform()->position().y, 2.75f, 0.05f);  // through the sapling onto the stone

    const auto grass = Engine::VoxelRaycast(glm::vec3(8.f, 6.f, 8.f), glm::vec3(0, -1, 0), 10.f, false);
    ASSERT_TRUE(grass.has_value());
    EXPECT_EQ(grass->index, Index(8, 2, 8));
    const auto sapling = Engine::VoxelRaycast(glm::vec3(4.f, 6.f, 4.f), glm::vec3(0, -1, 0), 10.f, false);
    ASSERT_TRUE(sapling.has_value());
    EXPECT_EQ(sapling->index, Index(4, 3, 4));
}

}  // namespace
}  // namespace dravik::testing
