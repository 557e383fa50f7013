/*
 * Turns a chunk's block ids into render and collision geometry. GatherGeometry pads the blocks
 * with their surroundings, picks the visible faces and appends them to member lists; UpdateMesh
 * then copies the lists into engine meshes and empties them. The fast path, the block-by-block
 * path and the single-block operations share these lists and their vertex counters, so a counter
 * must advance with the vertices it counts. When the render list nears its limit,
 * CreateNewMeshObject moves it into a child object and it starts afresh, while the collision lists
 * run on.
 */
#include "meshing/chunk_mesh_creator.h"

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/type_info.h"
#include "engine/physics/mesh_collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_fields.h"
#include "meshing/face_writer.h"
#include "world/chunk.h"
#include "world/engine.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace dravik {

DRAVIK_METHODS(ChunkMeshCreator, Msg(&ChunkMeshCreator::RebuildMesh))

using namespace face_writer;

namespace {

template <typename T>
void CopyInto(std::vector<T>& to, const MeshBuffer<T>& from) {
    to.assign(from.begin(), from.end());  // keeps the mesh's storage
}

}  // namespace

void ChunkMeshCreator::Reflect(Reflector<ChunkMeshCreator>& r) { r.Field("Cube", &ChunkMeshCreator::Cube); }

void ChunkMeshCreator::Initialize() {
    chunk = gameObject()->GetComponent<Chunk>();
    SideLength = chunk ? chunk->SideLength : 0;
    // One index list per renderer material. The size is fixed here and also selects the block
    // table, which judges a block's material index against it.
    Faces.resize(static_cast<size_t>(MaterialCount()));
    // Tiles sit side by side in the atlas: blending across a tile's edge
    // would bleed the neighbour tile into every block face.
    if (Renderer* renderer = gameObject()->GetComponent<Renderer>())
        for (const MaterialPtr& m : renderer->materials)
            if (m && m->mainTexture) m->mainTexture->filterMode = FilterMode::Point;
    initialized = true;
}

int ChunkMeshCreator::MaterialCount() const {
    const Renderer* renderer = gameObject()->GetComponent<Renderer>();
    return renderer ? static_cast<int>(renderer->materials.size()) : 0;
}

const MeshBlockTable& ChunkMeshCreator::Table() { return MeshBlockTable::Current(static_cast<int>(Faces.size())); }

// Adds the filter and its mesh on first use; later rebuilds fill the same mesh again.
Mesh& ChunkMeshCreator::OwnMesh() {
    MeshFilter* filter = gameObject()->GetComponent<MeshFilter>();
    if (!filter) filter = gameObject()->AddComponent<MeshFilter>();
    if (!filter->mesh) {
        filter->mesh = std::make_shared<Mesh>();
        filter->mesh->name = gameObject()->name;
    }
    return *filter->mesh;
}

void ChunkMeshCreator::RebuildMesh() {
    GatherGeometry();
    // Gathering may already have moved full lists into child objects; this uploads what is left
    // into the chunk's own mesh.
    UpdateMesh(OwnMesh());
}

void ChunkMeshCreator::GatherGeometry() {
    if (!initialized) Initialize();
    // The containers of the last build go before gathering starts, because gathering can itself
    // add new ones that have to stay.
    DestroyChildren();
    Chunk* c = chunk.get();
    // Neighbours come first, since the checks below also look at the blocks around the chunk.
    if (c) c->GetNeighbors();
    // Read once, so that all blocks of one build follow the same setting.
    generateColliders = Engine::GenerateColliders;
    PrepareCube();
    const MeshBlockTable& table = Table();
    constexpr uint8_t kBuried = MeshBlockTable::kCodeOwnOpaque | MeshBlockTable::kCodeNotClear;
    // The code is compared for equality, so a block with any further bit set takes the full path.
    // When the shortcut holds, the lists stay empty and the upload clears the old mesh.
    const std::optional<BlockId> uniform = c ? PaddedChunk::UniformBlock(*c) : std::nullopt;
    if (uniform && table.Codes()[*uniform] == kBuried) {
        // One plain solid cube type all through and all round: nothing shows.
        SideLength = c->SideLength;
    } else if (c && padded.Fill(*c, table.Codes())) {
        SideLength = c->SideLength;
        BuildLists(table, c->VoxelData.data());
    } else if (c) {
        Log::Error("Kubrel: Chunk {} holds {} block ids where {} were expected; it is not meshed.",
                   c->ChunkIndex.ToString(), c->VoxelData.size(), c->SideLength * c->SideLength * c->SideLength);
    }
    // Clears only the entries this build touched, not the whole table, so a bad id is logged once
    // per rebuild.
    for (BlockId id : reportedIds) reported[id] = 0;
    reportedIds.Clear();
}

void ChunkMeshCreator::DestroyChildren() {
    for (Transform* child : transform()->children()) Scene::Destroy(child->gameObject());
}

void ChunkMeshCreator::PrepareCube() {
    // Checked and copied once per Cube mesh (and per change to it), not per rebuild.
    if (Cube == cubeSource && (!Cube || Cube->version() == cubeVersion)) return;
    cubeSource = Cube;
    cubeVersion = Cube ? Cube->version() : 0;
    cubeVertices.Clear();
    cubeIndices.Clear();
    if (!Cube) return;
    const size_t n = Cube->vertices.size();
    for (const auto& sub : Cube->submeshes)
        for (uint32_t i : sub) {
            if (i >= n) {
                Log::Error("Kubrel: The chunk's Cube mesh names vertex {} of {}; whole-block collision is off.", i, n);
                // The return comes before the vertices are copied, so both Cube lists stay empty
                // and AppendCube then adds nothing.
                cubeIndices.Clear();
                return;
            }
            cubeIndices.Add(i);
        }
    std::copy(Cube->vertices.begin(), Cube->vertices.end(), cubeVertices.Append(n));
}

void ChunkMeshCreator::BuildLists(const MeshBlockTable& table, const BlockId* ids) {
    const int s = padded.Side();
    // The masks keep a column of blocks in one 32-bit word, which limits the side. Larger chunks
    // go block by block. The id index runs x first, then y, then z: with a side of 16, block (1,
    // 2, 3) is 1 + 32 + 768 = 801.
    if (s > FaceMasks::kMaxSide) {
        for (int x = 0; x < s; ++x)
            for (int y = 0; y < s; ++y)
                for (int z = 0; z < s; ++z) VisitBlock(table, ids[x + y * s + z * s * s], padded.At(x, y, z), x, y, z);
        return;
    }
    masks.Build(padded, Engine::ShowBorderFaces);
    if (generateColliders) EmitAll<true>(table, ids);
    else EmitAll<false>(table, ids);
}

// Walks the z columns and stops only at blocks whose visit bit is set. w writes straight to the
// ends of the lists, so it is closed before VisitBlock or EmitFaces appends to the same lists, and
// opened again afterwards.
template <bool Colliders>
void ChunkMeshCreator::EmitAll(const MeshBlockTable& table, const BlockId* const ids) {
    // Locals, not members: the stores below go through byte copies, after
    // which the compiler would read every member again.
    const int s = padded.Side();
    const int plane = s * s;
    const MeshBlockInfo* const infos = table.Infos();
    const int zStride = masks.ZStride();
    // Plain cubes (every block without the special bit: a cube with a valid
    // material and a collider) go straight into the lists while all of
    // their faces still to come fit below the split; anything else, or a
    // chunk that reaches the split, takes the member path.
    size_t remaining = masks.FaceCount();
    ListEnds w = OpenLists<Colliders>(*this, remaining);
    for (int x = 0; x < s; ++x)
        for (int y = 0; y < s; ++y) {
            uint32_t zs = masks.Visits(x, y);
            if (!zs) continue;
            const int column = x + y * s;
            const uint8_t* columnMasks = masks.Column(x, y);
            const BlockAt columnAt(x, y);
            // zs &= zs - 1 drops the lowest set bit: from binary 10100 the loop visits z 2, then z
            // 4.
            for (; zs; zs &= zs - 1) {
                const int z = std::countr_zero(zs);
                const int i = column + z * plane;
                const unsigned mask = columnMasks[z * zStride];
                if (w.open && !(mask & FaceMasks::kSpecial)) {
                    const MeshBlockInfo& b = infos[ids[i]];
                    remaining -= kFaceCount[mask];
                    if (Colliders && b.collider == ColliderType::cube) PutFaces<true>(w, b, mask, AtZ(columnAt, z));
                    else PutFaces<false>(w, b, mask, AtZ(columnAt, z));
                    continue;
                }
                if (w.open) CloseLists<Colliders>(*this, w);
                if (mask & FaceMasks::kSpecial) {
                    VisitBlock(table, ids[i], padded.At(x, y, z), x, y, z);
                } else {
                    // Counted down on this path too, so that OpenLists below is given only the
                    // faces still to come.
                    remaining -= kFaceCount[mask];
                    EmitFaces(infos[ids[i]], mask, x, y, z);
                }
                w = OpenLists<Colliders>(*this, remaining);
            }
        }
    if (w.open) CloseLists<Colliders>(*this, w);
}

// Handles one block by its kind, with p its place in the padded copy, where the six neighbours are
// read. Blocks with a fault in their set-up are reported, not drawn.
void ChunkMeshCreator::VisitBlock(const MeshBlockTable& table, BlockId id, int p, int x, int y, int z) {
    if (id == kEmptyBlock) return;
    const MeshBlockInfo* b = table.Find(id);
    if (!b) {
        if (id != kNotLoaded) Report(id, nullptr);  // a stored 65535 is corrupt data: nothing
        return;
    }
    // Goes on after the report: a block without a usable material gets no render geometry but
    // still gets its collision.
    if (!b->submeshValid) Report(id, b);
    switch (b->kind) {
    case MeshBlockKind::cube: {
        const auto& step = padded.Step();
        unsigned mask = 0;
        // Bit d is set when this block shows a face towards a neighbour of that class in direction
        // d.
        for (int d = 0; d < kDirectionCount; ++d)
            mask |= b->showMask[MeshBlockTable::ClassOfCode(padded[p + step[static_cast<size_t>(d)]])] & (1u << d);
        // The mask is in direction order, while EmitFaces expects emit slots, so InFaceOrder
        // converts it.
        if (mask) EmitFaces(*b, InFaceOrder(mask), x, y, z);
        // Happens even when no face shows, so that a block without collision can still be
        // targeted.
        if (generateColliders && b->collider == ColliderType::none) AppendCube(x, y, z, false);
        break;
    }
    case MeshBlockKind::custom:
        // A custom mesh is all or nothing: when all six neighbours enclose it, both its geometry
        // and its collision are left out.
        if (!Enclosed(table, p)) EmitCustom(table, *b, x, y, z);
        break;
    case MeshBlockKind::missingMesh:
        if (!Enclosed(table, p)) Report(id, b);
        break;
    case MeshBlockKind::unknown: Report(id, b); break;
    case MeshBlockKind::empty:
    case MeshBlockKind::refused: break;
    }
}

void ChunkMeshCreator::EmitFaces(const MeshBlockInfo& b, unsigned slots, int x, int y, int z) {
    // Keeps the six face bits and drops flags, so kFaceCount is indexed with 0 to 63.
    slots &= 0x3Fu;
    const bool solid = generateColliders && b.collider == ColliderType::cube;
    const size_t n = kFaceCount[slots];
    // Each face takes four vertices, so three faces need room for 12 before the fast route may be
    // used.
    if (!b.submeshValid || Vertices.size() + 4 * n > kSplitAfter || Faces.size() > kListedMaterials) {
        // Near a split (or without render geometry) go face by face, so the
        // split falls exactly where the face rule puts it.
        for (int k = 0; k < kDirectionCount; ++k)
            if (slots >> k & 1u) EmitFace(b, kFaceEmitOrder[k], solid, x, y, z);
        return;
    }
    if (solid) {
        ListEnds w = OpenLists<true>(*this, n);
        PutFaces<true>(w, b, slots, BlockAt(x, y, z));
        CloseLists<true>(*this, w);
    } else {
        ListEnds w = OpenLists<false>(*this, n);
        PutFaces<false>(w, b, slots, BlockAt(x, y, z));
        CloseLists<false>(*this, w);
    }
}

bool ChunkMeshCreator::Enclosed(const MeshBlockTable& table, int p) const {
    for (int d : padded.Step())
        if (!table.Encloses(MeshBlockTable::ClassOfCode(padded[p + d]))) return false;
    return true;
}

// Writes one face, f being a Facing number. The render and collision parts are independent, so a
// block without a valid material can still be solid.
void ChunkMeshCreator::EmitFace(const MeshBlockInfo& b, int f, bool solid, int x, int y, int z) {
    const BlockAt at(x, y, z);
    if (b.submeshValid) {
        // Split before a face that would not fit, too: after a custom mesh
        // the list may stand anywhere up to 65534.
        if (Vertices.size() + 4 > kMaxRenderVertices) CreateNewMeshObject();
        PutCorners(Vertices.Append(4), kRenderFloats.f[kFaceEmitSlot[f]], at);
        std::memcpy(static_cast<void*>(UVs.Append(4)), b.uv[kFaceEmitSlot[f]], sizeof b.uv[0]);
        // Six indices make two triangles over the four new vertices. FaceCount counts vertices,
        // not faces: after three faces it is 12, the first index of the fourth.
        QuadIndices(static_cast<uint32_t>(FaceCount)).Put(Faces[static_cast<size_t>(b.submesh)].Append(6));
        FaceCount += 4;
    }
    if (solid) {
        PutCorners(SolidColliderVertices.Append(4), kSolidFloats.f[kFaceEmitSlot[f]], at);
        QuadIndices(static_cast<uint32_t>(SolidFaceCount)).Put(SolidColliderFaces.Append(6));
        SolidFaceCount += 4;
    }
    if (Vertices.size() > kSplitAfter) CreateNewMeshObject();
}

void ChunkMeshCreator::EmitCustom(const MeshBlockTable& table, const MeshBlockInfo& b, int x, int y, int z) {
    const auto verts = table.CustomVertices(b);
    const auto indices = table.CustomIndices(b);
    const glm::vec3 at(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    if (b.submeshValid) {
        // The split comes before the mesh, never inside it, as its indices refer to its own
        // vertices and must stay in the same container.
        if (Vertices.size() + verts.size() >= kMaxRenderVertices) CreateNewMeshObject();
        glm::vec3* v = Vertices.Append(verts.size());
        for (size_t i = 0; i < verts.size(); ++i) v[i] = verts[i] + at;
        const auto uvs = table.CustomUVs(b);
        std::copy(uvs.begin(), uvs.end(), UVs.Append(uvs.size()));
        uint32_t* t = Faces[static_cast<size_t>(b.submesh)].Append(indices.size());
        // The indices count from the mesh's own first vertex, so they are shifted by the vertices
        // already listed: 2 becomes 102 when FaceCount is 100. FaceCount may only advance after
        // this loop.
        for (size_t i = 0; i < indices.size(); ++i) t[i] = indices[i] + static_cast<uint32_t>(FaceCount);
        FaceCount += static_cast<int>(verts.size());
    }
    if (!generateColliders) return;
    // Cube makes the whole block solid. Mesh makes the shape itself solid and adds the whole block
    // to the lists without collision. None adds only the latter.
    switch (b.collider) {
    case ColliderType::cube: AppendCube(x, y, z, true); break;
    case ColliderType::mesh: {
        glm::vec3* v = SolidColliderVertices.Append(verts.size());
        for (size_t i = 0; i < verts.size(); ++i) v[i] = verts[i] + at;
        uint32_t* t = SolidColliderFaces.Append(indices.size());
        for (size_t i = 0; i < indices.size(); ++i) t[i] = indices[i] + static_cast<uint32_t>(SolidFaceCount);
        SolidFaceCount += static_cast<int>(verts.size());
        AppendCube(x, y, z, false);
        break;
    }
    case ColliderType::none: AppendCube(x, y, z, false); break;
    }
}

void ChunkMeshCreator::AppendCube(int x, int y, int z, bool solid) {
    auto& verts = solid ? SolidColliderVertices : NoCollideVertices;
    auto& faces = solid ? SolidColliderFaces : NoCollideFaces;
    // A reference, so the sum at the end advances the counter of the list chosen here.
    int& count = solid ? SolidFaceCount : NoCollideFaceCount;
    const glm::vec3 at(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    glm::vec3* v = verts.Append(cubeVertices.size());
    for (size_t i = 0; i < cubeVertices.size(); ++i) v[i] = cubeVertices[i] + at;
    uint32_t* t = faces.Append(cubeIndices.size());
    for (size_t i = 0; i < cubeIndices.size(); ++i) t[i] = cubeIndices[i] + static_cast<uint32_t>(count);
    count += static_cast<int>(cubeVertices.size());
}

void ChunkMeshCreator::Report(BlockId id, const MeshBlockInfo* b) {
    // One entry for each 16-bit id, allocated only when there is a first problem to report.
    if (reported.empty()) reported.assign(65536, 0);
    if (reported[id]) return;
    reported[id] = 1;
    reportedIds.Add(id);
    // A null b means that the table has no entry for the id, so this test must come before any use
    // of b.
    if (!b || b->kind == MeshBlockKind::unknown) {
        Log::Error("Kubrel: Invalid voxel id: {}", id);
    } else if (b->kind == MeshBlockKind::missingMesh) {
        Log::Error("Kubrel: The voxel id {} uses a custom mesh, but no mesh has been assigned!", id);
    } else if (b->submesh < 0) {
        Log::Error("Kubrel: Voxel {} has a material index lower than 0! Material index must be 0 or greater.", id);
    } else {
        Log::Error("Kubrel: Voxel {} uses material index {}, but the chunk prefab only has {} material(s) attached. "
                   "Set a lower material index or attach more materials to the chunk prefab.",
                   id, b->submesh, Faces.size());
    }
}

// ---- the single-block operations ----

bool ChunkMeshCreator::CheckAdjacent(int x, int y, int z, Direction direction, Transparency transparency) {
    if (!chunk) return false;
    const Index n = Index(x, y, z).GetAdjacentIndex(direction);
    // Asks the chunk, not the padded copy, so the answer follows the present blocks and not those
    // of the last rebuild.
    const BlockId id = chunk->GetVoxel(n);
    const uint8_t mask = MeshBlockTable::ShowMask(transparency, Table().NeighbourClass(id), Engine::ShowBorderFaces);
    return (mask >> static_cast<int>(direction) & 1u) != 0;
}

// True only when all six neighbours enclose the place; the first that does not ends the search.
bool ChunkMeshCreator::CheckAllAdjacent(int x, int y, int z) {
    if (!chunk) return false;
    const MeshBlockTable& table = Table();
    for (int d = 0; d < kDirectionCount; ++d)
        if (!table.Encloses(table.NeighbourClass(chunk->GetVoxel(Index(x, y, z).GetAdjacentIndex(static_cast<Direction>(d))))))
            return false;
    return true;
}

// Adds a face without asking whether a neighbour hides it. It waits in the lists until UpdateMesh
// uploads them.
void ChunkMeshCreator::CreateFace(BlockId voxel, Facing facing, ColliderType colliderType, int x, int y, int z) {
    if (!initialized) Initialize();
    const MeshBlockInfo* b = Table().Find(voxel);
    if (!b || b->kind != MeshBlockKind::cube) return;
    generateColliders = Engine::GenerateColliders;
    EmitFace(*b, static_cast<int>(facing), generateColliders && colliderType == ColliderType::cube, x, y, z);
}

void ChunkMeshCreator::AddCubeMesh(int x, int y, int z, bool solid) {
    PrepareCube();
    AppendCube(x, y, z, solid);
}

void ChunkMeshCreator::CreateCustomMesh(BlockId voxel, int x, int y, int z, const Mesh* mesh) {
    if (!initialized) Initialize();
    // The mesh argument is only tested for null; the geometry comes from the block table.
    if (!mesh) {
        Log::Error("Kubrel: The voxel id {} uses a custom mesh, but no mesh has been assigned!", voxel);
        return;
    }
    const MeshBlockTable& table = Table();
    const MeshBlockInfo* b = table.Find(voxel);
    if (!b || b->kind != MeshBlockKind::custom) return;
    generateColliders = Engine::GenerateColliders;
    PrepareCube();
    EmitCustom(table, *b, x, y, z);
}

// ---- hand-over to the engine ----

void ChunkMeshCreator::UpdateMesh(Mesh& mesh) {
    UploadRender(mesh);
    if (Engine::GenerateColliders) UploadCollision();
    // Emptying the lists also sets their counters to zero, so the next build's indices start from
    // the first vertex again.
    ClearRenderLists();
    ClearCollisionLists();
}

void ChunkMeshCreator::UploadRender(Mesh& mesh) {
    mesh.Clear();
    CopyInto(mesh.vertices, Vertices);
    mesh.SetSubMeshCount(MaterialCount());
    // The renderer's material count may have changed since Faces was sized, so only the lists both
    // sides have are copied.
    const size_t subs = std::min(Faces.size(), mesh.submeshes.size());
    for (size_t i = 0; i < subs; ++i) CopyInto(mesh.submeshes[i], Faces[i]);
    CopyInto(mesh.uv, UVs);
    // Normals are worked out from vertices and triangles, so both must be in place by now.
    mesh.RecalculateNormals();
    mesh.MarkChanged();
}

void ChunkMeshCreator::UploadCollision() {
    solidMesh.Clear();
    CopyInto(solidMesh.vertices, SolidColliderVertices);
    solidMesh.SetSubMeshCount(1);
    CopyInto(solidMesh.submeshes[0], SolidColliderFaces);
    solidMesh.MarkChanged();
    if (auto* collider = gameObject()->GetComponent<MeshCollider>()) {
        // solidMesh is the same object at each build; passing null first makes the next call a
        // real change of mesh.
        collider->SetMesh(nullptr);
        collider->SetMesh(&solidMesh);
    }
    // With no blocks of this sort left, the child that held them is removed and the reference
    // dropped.
    if (NoCollideVertices.empty()) {
        if (noCollideCollider) Scene::Destroy(noCollideCollider.get());
        noCollideCollider = nullptr;
        return;
    }
    noCollideMesh.Clear();
    CopyInto(noCollideMesh.vertices, NoCollideVertices);
    noCollideMesh.SetSubMeshCount(1);
    CopyInto(noCollideMesh.submeshes[0], NoCollideFaces);
    noCollideMesh.MarkChanged();
    const GameObject* original = chunk ? chunk->ChunkCollider.get() : nullptr;
    if (!original) {
        Log::Error("Kubrel: Chunk {} has no ChunkCollider template; blocks without collision cannot be targeted.",
                   gameObject()->name);
        return;
    }
    GameObject* child =
        Instantiate(original, transform()->position(), transform()->rotation(), transform());
    // Kept so that a later upload without such blocks can destroy the child.
    noCollideCollider = child;
    if (auto* collider = child ? child->GetComponent<MeshCollider>() : nullptr) collider->SetMesh(&noCollideMesh);
}

// Moves the current render lists into a new child made from the chunk's MeshContainer and empties
// them, so the caller can go on appending at once.
void ChunkMeshCreator::CreateNewMeshObject() {
    const GameObject* original = chunk ? chunk->MeshContainer.get() : nullptr;
    GameObject* child =
        original ? Instantiate(original, transform()->position(), transform()->rotation(), transform()) : nullptr;
    MeshFilter* filter = child ? child->GetComponent<MeshFilter>() : nullptr;
    if (!filter) {
        Log::Error("Kubrel: Chunk {} has no MeshContainer template with a mesh filter; geometry past 65530 "
                   "vertices is dropped.",
                   gameObject()->name);
        // Cleared here too, or the list would stay over its limit and each further face would try
        // to split again.
        ClearRenderLists();
        return;
    }
    // A copy shares the template's mesh; every container needs its own.
    filter->mesh = std::make_shared<Mesh>();
    filter->mesh->name = child->name;
    UploadRender(*filter->mesh);
    ClearRenderLists();
}

void ChunkMeshCreator::ClearRenderLists() {
    Vertices.Clear();
    UVs.Clear();
    for (auto& f : Faces) f.Clear();
    // Indices are local to a mesh, so the count must restart together with the vertex list.
    FaceCount = 0;
}

void ChunkMeshCreator::ClearCollisionLists() {
    SolidColliderVertices.Clear();
    SolidColliderFaces.Clear();
    NoCollideVertices.Clear();
    NoCollideFaces.Clear();
    SolidFaceCount = 0;
    NoCollideFaceCount = 0;
}

}  // namespace dravik
