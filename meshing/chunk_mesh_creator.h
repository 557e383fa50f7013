// meshing/chunk_mesh_creator.h
//
// Turns a chunk's block ids into what the player sees (the render mesh, one
// submesh per material of the chunk's renderer), stands on (the solid mesh of
// the chunk's MeshCollider) and aims at (the no-collide mesh on a child in
// layer 26). The whole chunk is rebuilt each time, from a padded copy of its
// ids and a flat per-id table, into lists the builder keeps and reuses, so a
// warmed-up rebuild touches no heap until it hands the lists to the engine.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/mesh.h"
#include "meshing/face_masks.h"
#include "meshing/mesh_block_table.h"
#include "meshing/mesh_buffer.h"
#include "meshing/padded_chunk.h"
#include "world/index.h"
#include "world/voxel.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <vector>

namespace dravik {

class Chunk;

class ChunkMeshCreator : public Component {
    DRAVIK_COMPONENT(ChunkMeshCreator, Component)
public:
    // A 16-bit render mesh holds at most 65535 vertices; past this many after
    // a cube face the rest of the chunk goes into a container child.
    static constexpr size_t kSplitAfter = 65530;
    static constexpr size_t kMaxRenderVertices = 65535;

    Ref<Chunk> chunk;
    int SideLength = 0;
    Ref<GameObject> noCollideCollider;
    MeshPtr Cube;  // unit cube centred on the origin: whole-block collision
    MeshBuffer<glm::vec3> Vertices;
    std::vector<MeshBuffer<uint32_t>> Faces;  // one triangle list per material
    MeshBuffer<glm::vec2> UVs;
    int FaceCount = 0;  // render vertices since the last upload
    MeshBuffer<glm::vec3> SolidColliderVertices;
    MeshBuffer<uint32_t> SolidColliderFaces;
    int SolidFaceCount = 0;
    MeshBuffer<glm::vec3> NoCollideVertices;
    MeshBuffer<uint32_t> NoCollideFaces;
    int NoCollideFaceCount = 0;
    bool initialized = false;

    static void Reflect(Reflector<ChunkMeshCreator>& r);

    void Initialize();
    // Rebuilds and uploads everything; the chunk's own rebuild calls this.
    void RebuildMesh();
    // The rebuild in its two halves, so the upload can be timed apart:
    // gathering fills the lists (and any containers), UpdateMesh hands them over.
    void GatherGeometry();

    // The single-block operations the rebuild is made of. The rebuild runs
    // the same rules from its table and padded copy rather than calling
    // these per voxel; they stay for callers that change one block.
    bool CheckAdjacent(int x, int y, int z, Direction direction, Transparency transparency);
    bool CheckAllAdjacent(int x, int y, int z);
    void CreateFace(BlockId voxel, Facing facing, ColliderType colliderType, int x, int y, int z);
    void AddCubeMesh(int x, int y, int z, bool solid);
    void CreateCustomMesh(BlockId voxel, int x, int y, int z, const Mesh* mesh);
    // Render lists into `mesh`, collision lists into the colliders; then
    // every list is emptied.
    void UpdateMesh(Mesh& mesh);
    // The render geometry so far into a new container child. Collision is
    // kept for the final upload, so the chunk's collider covers all of it.
    void CreateNewMeshObject();

    // The render mesh of the chunk object (made on first use).
    Mesh& OwnMesh();
    // The solid collision mesh handed to the chunk's collider at the last
    // upload (kept for the collider's copy and for tests).
    const Mesh& SolidCollisionMesh() const { return solidMesh; }
    const Mesh& NoCollideMesh() const { return noCollideMesh; }

private:
    int MaterialCount() const;
    const MeshBlockTable& Table();
    // `ids` are the chunk's own; neighbours are read from the padded codes.
    void BuildLists(const MeshBlockTable& table, const BlockId* ids);
    template <bool Colliders>
    void EmitAll(const MeshBlockTable& table, const BlockId* ids);
    void VisitBlock(const MeshBlockTable& table, BlockId id, int p, int x, int y, int z);
    // `slots`: bit k for the k-th face in emission order, as in the face masks.
    void EmitFaces(const MeshBlockInfo& b, unsigned slots, int x, int y, int z);
    void EmitFace(const MeshBlockInfo& b, int facing, bool solid, int x, int y, int z);
    void EmitCustom(const MeshBlockTable& table, const MeshBlockInfo& b, int x, int y, int z);
    void AppendCube(int x, int y, int z, bool solid);
    bool Enclosed(const MeshBlockTable& table, int p) const;
    void Report(BlockId id, const MeshBlockInfo* b);
    void PrepareCube();
    void UploadRender(Mesh& mesh);
    void UploadCollision();
    void ClearRenderLists();
    void ClearCollisionLists();
    void DestroyChildren();

    PaddedChunk padded;
    FaceMasks masks;
    Mesh solidMesh;
    Mesh noCollideMesh;
    MeshBuffer<glm::vec3> cubeVertices;  // the Cube, checked once per mesh
    MeshBuffer<uint32_t> cubeIndices;
    MeshPtr cubeSource;  // what cubeVertices were copied from, at which version
    uint64_t cubeVersion = 0;
    std::vector<uint8_t> reported;  // by id: logged in this rebuild
    MeshBuffer<BlockId> reportedIds;
    bool generateColliders = false;
};

}  // namespace dravik
