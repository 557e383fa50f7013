/*
 * Sets up the state and objects that the mesh tests work on, much of it in globals: the Engine
 * settings, Engine::Blocks, ChunkManager::Chunks and the collision layers. SetUp resets these and
 * makes the chunk template, Block fills the type table, and MakeChunk instantiates the template
 * and links neighbours. After a rebuild, Containers and NoCollideChild find the result among the
 * chunk's children.
 */
#include "tests/meshing/meshing_fixture.h"

#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/physics/layers.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_types.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "engine/render/render_types.h"
#include "meshing/meshing_types.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/world_types.h"

#include <glm/gtc/quaternion.hpp>

namespace dravik::testing {

void MeshingTest::SetUp() {
    EngineTest::SetUp();
    RegisterWorldTypes();
    RegisterMeshingTypes();
    RegisterPhysicsTypes();
    RegisterRenderTypes();
    Physics::ResetWorld();
    Layers::ResetCollisionMatrix();
    ChunkManager::Chunks.clear();
    Engine::Blocks = {};
    Engine::ChunkSideLength = 4;
    // Must stay the square of ChunkSideLength, so a test that changes the side sets both.
    Engine::SquaredSideLength = 16;
    Engine::ChunkScale = glm::vec3(1.f);
    // Eight tiles span the atlas: tile (1, 2) starts at UV (0.125, 0.25).
    Engine::TextureUnit = 0.125f;
    Engine::TexturePadding = 0.f;
    Engine::ShowBorderFaces = false;
    Engine::GenerateColliders = true;
    MeshBlockTable::Invalidate();
    // Being semi-transparent, air lets solid blocks draw their faces towards it.
    Block(0, {.transparency = Transparency::semiTransparent, .collider = ColliderType::none, .tiles = {}});

    GameObject* container = Templates::Create("test_mesh_container");
    container->AddComponent<MeshFilter>();
    container->AddComponent<MeshRenderer>();
    container->AddComponent<ChunkExtension>();
    GameObject* collider = Templates::Create("test_chunk_collider");
    collider->AddComponent<MeshCollider>();
    collider->AddComponent<ChunkExtension>();

    chunkTemplate = Templates::Create("test_chunk");
    Chunk* chunk = chunkTemplate->AddComponent<Chunk>();
    chunk->MeshContainer = container;
    chunk->ChunkCollider = collider;
    chunkTemplate->AddComponent<MeshFilter>();
    chunkTemplate->AddComponent<MeshRenderer>();
    chunkTemplate->AddComponent<MeshCollider>();
    chunkTemplate->AddComponent<ChunkMeshCreator>()->Cube = Primitives::Cube();
}

void MeshingTest::TearDown() {
    EngineTest::TearDown();
    // These tables are global, so anything left in them would carry over into the next test.
    ChunkManager::Chunks.clear();
    Engine::Blocks = {};
    Layers::ResetCollisionMatrix();
    MeshBlockTable::Invalidate();
}

void MeshingTest::Block(BlockId id, const BlockSpec& spec) {
    GameObject* go = Templates::Create("test_block_" + std::to_string(id));
    Voxel* v = go->AddComponent<Voxel>();
    v->VTransparency = spec.transparency;
    v->VColliderType = spec.collider;
    v->VSubmeshIndex = spec.submesh;
    v->VTexture = spec.tiles;
    v->VCustomSides = spec.customSides;
    v->VCustomMesh = spec.custom;
    v->VMesh.mesh = spec.mesh;
    v->VRotation = spec.rotation;
    // Grows the table just far enough: id 12 with one entry present resizes it to 13, and the
    // slots skipped over have no type.
    if (Engine::Blocks.entries.size() <= id) Engine::Blocks.entries.resize(static_cast<size_t>(id) + 1);
    Engine::Blocks.entries[id] = go;
    MeshBlockTable::Invalidate();
}

Chunk* MeshingTest::MakeChunk(const Index& index, bool link) {
    // The renderer's material count is what the builder sizes its lists by.
    chunkTemplate->GetComponent<MeshRenderer>()->materials.assign(static_cast<size_t>(materials), nullptr);
    // The material count has to be on the template by now, since the new chunk is made from it.
    GameObject* go = Instantiate(chunkTemplate, index.ToVector3(), glm::quat(1.f, 0.f, 0.f, 0.f));
    Chunk* c = go->GetComponent<Chunk>();
    if (link) LinkAll();
    return c;
}

// Relinks all registered chunks, not just the newest, because a new chunk is also a neighbour of
// those already there.
void MeshingTest::LinkAll() {
    for (auto& [index, chunk] : ChunkManager::Chunks) chunk->GetNeighbors();
}

void MeshingTest::Fill(Chunk* c, BlockId id) {
    for (auto& b : c->VoxelData) b = id;
}

std::vector<const Mesh*> MeshingTest::Containers(Chunk* c) {
    std::vector<const Mesh*> out;
    for (Transform* child : c->transform()->children()) {
        GameObject* go = child->gameObject();
        // Children of an earlier rebuild stay attached until EndFrame, so they are skipped here to
        // leave the current ones.
        if (go->IsDestroyPending()) continue;
        if (auto* f = go->GetComponent<MeshFilter>(); f && f->mesh) out.push_back(f->mesh.get());
    }
    return out;
}

// Tells the no-collide child from a render container by its parts: it has a MeshCollider but no
// MeshFilter. Returns null when there is none.
GameObject* MeshingTest::NoCollideChild(Chunk* c) {
    for (Transform* child : c->transform()->children()) {
        GameObject* go = child->gameObject();
        if (!go->IsDestroyPending() && !go->GetComponent<MeshFilter>() && go->GetComponent<MeshCollider>()) return go;
    }
    return nullptr;
}

void MeshingTest::EndFrame() { Scene::ProcessDestroys(); }

MeshPtr StripMesh(int vertices) {
    auto m = std::make_shared<Mesh>();
    m->SetSubMeshCount(1);
    const int quads = vertices / 4;
    for (int q = 0; q < quads; ++q) {
        const auto n = static_cast<uint32_t>(m->vertices.size());
        // Spreads the quads along z: with 12 vertices there are three, starting at -0.45, -0.15
        // and 0.15.
        const float z = -0.45f + 0.9f * static_cast<float>(q) / static_cast<float>(quads);
        m->vertices.insert(m->vertices.end(), {{-0.5f, 0.f, z}, {0.5f, 0.f, z}, {0.5f, 0.f, z - 0.05f}, {-0.5f, 0.f, z - 0.05f}});
        m->uv.insert(m->uv.end(), {{0.f, 0.1f}, {0.1f, 0.1f}, {0.1f, 0.f}, {0.f, 0.f}});
        m->submeshes[0].insert(m->submeshes[0].end(), {n, n + 1, n + 3, n + 1, n + 2, n + 3});
    }
    // A count of 6 gives one quad and two loose vertices. They get UVs too, because the reference
    // builder rejects a mesh whose UV and vertex counts differ.
    for (int i = quads * 4; i < vertices; ++i) {
        m->vertices.push_back({0.f, 0.f, 0.f});
        m->uv.push_back({0.f, 0.f});
    }
    return m;
}

}  // namespace dravik::testing
