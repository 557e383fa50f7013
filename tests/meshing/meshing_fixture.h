// tests/meshing/meshing_fixture.h
//
// A fresh voxel world for each mesh test: the world, mesh, physics and
// render types registered, code-made block types, and real chunk objects
// made from a chunk template with a renderer of a chosen number of
// materials, a mesh collider, a container and a no-collide template.
#pragma once

#include "engine/core/game_object.h"
#include "engine/core/mesh.h"
#include "meshing/chunk_mesh_creator.h"
#include "tests/testing/testing.h"
#include "world/chunk.h"
#include "world/index.h"
#include "world/voxel.h"

#include <glm/vec2.hpp>

#include <string>
#include <vector>

namespace dravik::testing {

struct BlockSpec {
    Transparency transparency = Transparency::solid;
    ColliderType collider = ColliderType::cube;
    int submesh = 0;
    std::vector<glm::vec2> tiles{{1, 2}};
    bool customSides = false;
    MeshPtr mesh{};  // set with custom
    bool custom = false;
    MeshRotation rotation = MeshRotation::none;
};

class MeshingTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Block type `id` in Engine::Blocks (the table grows as needed). Id 0 is
    // made semi-transparent air by SetUp.
    void Block(BlockId id, const BlockSpec& spec);
    // A chunk object at the chunk index, all air, linked to its neighbours
    // unless `link` is off (as a chunk that spawned since the last rebuild).
    Chunk* MakeChunk(const Index& index, bool link = true);
    static void LinkAll();
    static void Fill(Chunk* c, BlockId id);
    static ChunkMeshCreator* Creator(Chunk* c) { return c->gameObject()->GetComponent<ChunkMeshCreator>(); }
    static const Mesh& Rendered(Chunk* c) { return Creator(c)->OwnMesh(); }
    // Render containers made under the chunk by its last rebuild.
    static std::vector<const Mesh*> Containers(Chunk* c);
    static GameObject* NoCollideChild(Chunk* c);
    // Run the end-of-frame removals (children of earlier rebuilds go then).
    static void EndFrame();

    int materials = 2;
    GameObject* chunkTemplate = nullptr;
};

// A custom mesh of exactly `vertices` vertices: quads facing up, with atlas
// UVs, and any remainder as loose vertices.
MeshPtr StripMesh(int vertices);

}  // namespace dravik::testing
