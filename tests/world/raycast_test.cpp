// The voxel ray cast on real colliders, and the no-collide layer start-up
// sets up.
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/physics/layers.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/voxel_surface.h"
#include "tests/world/world_fixture.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/voxel.h"

#include <glm/gtc/quaternion.hpp>

namespace dravik::testing {
namespace {

// Casts rays at chunks whose blocks and colliders the test places by hand, then checks which chunk
// and which cells the hit names. SetUp empties the physics world and resets the layer collision
// matrix before loading the starter blocks. A test then sets its voxels before it calls
// BuildCollider, since the mesh is made from the voxels as they are at that moment.
class RaycastTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Physics::ResetWorld();
        Layers::ResetCollisionMatrix();
        LoadStarterBlocks();
    }
    void TearDown() override {
        WorldTest::TearDown();
        Layers::ResetCollisionMatrix();
    }
    // The chunk's collision mesh as the mesh builder would make it: a face
    // for every block that is not air.
    static void BuildCollider(Chunk* chunk, GameObject* on) {
        // Static, so the pointer given to SetMesh stays valid after the return. A second call
        // overwrites the same mesh, so one test can hold one collider built here.
        static Mesh mesh;
        mesh = VoxelSurface::Blocks(chunk->SideLength, [chunk](int x, int y, int z) {
            return chunk->GetVoxelSimple(x, y, z) != 0;
        });
        on->AddComponent<MeshCollider>()->SetMesh(&mesh);
    }
};

TEST_F(RaycastTest, FacesFrontAndBackAndTheCellInFront) {
    Chunk* chunk = MakeChunk({1, 0, 0});  // from x = 16
    chunk->SetVoxelSimple(2, 3, 4, 3);
    BuildCollider(chunk, chunk->gameObject());
    struct Case {
        const char* what;
        glm::vec3 origin, direction;
        Index behind, inFront;
    };
    // Cells are centred on whole numbers and the chunk starts at 16: world x 18.1 is local 2.1 and
    // falls in cell 2, while z 3.9 falls in cell 4.
    const Case cases[] = {
        {"down onto the top", {18.1f, 10, 4.2f}, {0, -1, 0}, {2, 3, 4}, {2, 4, 4}},
        {"up onto the bottom", {18.1f, -5, 4.2f}, {0, 1, 0}, {2, 3, 4}, {2, 2, 4}},
        {"along +z onto the back face", {18.2f, 3.1f, -2}, {0, 0, 1}, {2, 3, 4}, {2, 3, 3}},
        {"along -x onto the east face", {30, 3.2f, 3.9f}, {-1, 0, 0}, {2, 3, 4}, {3, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto hit = Engine::VoxelRaycast(c.origin, c.direction, 50.f, false);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->chunk.get(), chunk);
        EXPECT_EQ(hit->index, c.behind);
        EXPECT_EQ(hit->adjacentIndex, c.inFront);
        EXPECT_EQ(hit->GetVoxel(), 3);
    }
    // The top face lies at y 3.5, 6.5 below the origin, so a range of 5 ends short of it.
    EXPECT_FALSE(Engine::VoxelRaycast({18.1f, 10, 4.2f}, {0, -1, 0}, 5.f, false));  // out of reach
    EXPECT_FALSE(Engine::VoxelRaycast({18.1f, 10, 4.2f}, {0, 1, 0}, 50.f, false));  // away from it
    EXPECT_TRUE(Engine::VoxelRaycast(Ray{{18.1f, 10, 4.2f}, {0, -1, 0}}, 50.f, false));

    // A collider that is not a chunk's is no voxel.
    GameObject* wall = GameObject::Create("wall");
    wall->transform()->SetPosition({0, 0, -20});
    wall->AddComponent<BoxCollider>()->size = {50, 50, 1};
    EXPECT_FALSE(Engine::VoxelRaycast({18, 3, -30}, {0, 0, 1}, 50.f, false));
}

TEST_F(RaycastTest, SecondaryObjectsBelongToTheirChunk) {
    Chunk* chunk = MakeChunk({0, 0, 0});
    chunk->SetVoxelSimple(5, 1, 5, 8);  // a flower: no collision, only the no-collide mesh
    GameObject* extra = GameObject::Create("no-collide");
    extra->transform()->SetParent(chunk->transform(), false);
    extra->AddComponent<ChunkExtension>();
    EXPECT_EQ(extra->layer(), kNoCollideLayer);  // no renderer: collision only
    BuildCollider(chunk, extra);
    const auto hit = Engine::VoxelRaycast({5.2f, 8, 5.1f}, {0, -1, 0}, 20.f, false);
    // The collider sits on the child object, yet the hit has to name the parent chunk, whose voxel
    // data the index refers to.
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->chunk.get(), chunk);
    EXPECT_EQ(hit->index, Index(5, 1, 5));
    EXPECT_EQ(hit->GetVoxel(), 8);
}

TEST_F(RaycastTest, SeeThroughBlocksSendTheRayStraightDown) {
    Chunk* chunk = MakeChunk({0, 0, 0});
    chunk->SetVoxelSimple(6, 5, 5, 10);  // glass
    chunk->SetVoxelSimple(6, 2, 5, 3);   // stone three blocks below it
    chunk->SetVoxelSimple(6, 2, 9, 3);   // stone straight ahead, which the first ray never reaches
    BuildCollider(chunk, chunk->gameObject());
    const auto glass = Engine::VoxelRaycast({-3, 5.1f, 5.2f}, {1, 0, 0}, 40.f, false);
    ASSERT_TRUE(glass);
    EXPECT_EQ(glass->index, Index(6, 5, 5));
    EXPECT_EQ(glass->adjacentIndex, Index(5, 5, 5));

    // With the last argument true the glass is passed over and the ray goes down its column to the
    // stone at y 2. The cell in front is then the one above the stone, y 3.
    const auto below = Engine::VoxelRaycast({-3, 5.1f, 5.2f}, {1, 0, 0}, 40.f, true);
    ASSERT_TRUE(below);
    EXPECT_EQ(below->index, Index(6, 2, 5));
    EXPECT_EQ(below->adjacentIndex, Index(6, 3, 5));
    // The rest of the range after the first hit (8.5) must still reach the stone (2.1 below).
    EXPECT_FALSE(Engine::VoxelRaycast({-3, 5.1f, 5.2f}, {1, 0, 0}, 10.f, true));
    // Of 11 units 2.5 remain after the glass, enough for 2.1; of 10 just 1.5 remain.
    EXPECT_TRUE(Engine::VoxelRaycast({-3, 5.1f, 5.2f}, {1, 0, 0}, 11.f, true));
}

TEST_F(WorldTest, StartUpReservesTheNoCollideLayer) {
    struct Case {
        const char* layers;
        bool warns;
    };
    // The warning depends on the name of layer 26: the reserved name or no name passes quietly,
    // another name is reported.
    for (const Case c : {Case{R"({"layers": {"26": "KubrelNoCollide"}})", false}, Case{R"({"layers": {}})", false},
                         Case{R"({"layers": {"26": "Water"}})", true}}) {
        SCOPED_TRACE(c.layers);
        temp.Write("content/layers.json", c.layers);
        Application::SetContentPath(temp / "content");
        Layers::ReloadNames();
        Layers::ResetCollisionMatrix();
        GameObject* t = Templates::Create("world_object");
        Engine* e = t->AddComponent<Engine>();
        GameObject* air = Templates::Create("air");
        air->AddComponent<Voxel>();
        e->lBlocks.entries = {air};
        e->lChunkSideLength = 16;
        e->lChunkSpawnDistance = 1;
        LogCapture log;
        Instantiate(t, glm::vec3(0.f), glm::quat(1.f, 0.f, 0.f, 0.f));
        EXPECT_EQ(log.Contains("Kubrel: Layer 26 is reserved for Kubrel; it is automatically set to ignore collision "
                               "with all layers."),
                  c.warns);
        // Start-up sets the pairs with 0 to 30, the layer itself included, and leaves 31
        // colliding.
        for (int layer = 0; layer < 32; ++layer)
            EXPECT_EQ(Layers::GetIgnoreLayerCollision(kNoCollideLayer, layer), layer <= 30) << layer;
        EXPECT_FALSE(Layers::GetIgnoreLayerCollision(0, 5));
    }
    // These settings are shared by the whole process, so they go back for later tests.
    Application::SetContentPath(ContentDir());
    Layers::ReloadNames();
    Layers::ResetCollisionMatrix();
}

}  // namespace
}  // namespace dravik::testing
