#include "world/chunk.h"

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "world/chunk_manager.h"
#include "world/engine.h"

namespace dravik {

DRAVIK_TYPE(Chunk)

void Chunk::Reflect(Reflector<Chunk>& r) {
    r.Field("MeshContainer", &Chunk::MeshContainer);
    r.Field("ChunkCollider", &Chunk::ChunkCollider);
}

void Chunk::Awake() {
    // The creator placed the object at its chunk index; the index is read back
    // from there before the object moves to its place in the world.
    ChunkIndex = Index(transform()->position());
    SideLength = Engine::ChunkSideLength > 0 ? Engine::ChunkSideLength : 0;
    SquaredSideLength = SideLength * SideLength;
    for (auto& n : NeighborChunks) n = nullptr;
    Fresh = true;
    ChunkManager::RegisterChunk(this);
    registered = true;
    ClearVoxelData();
    const double s = SideLength;
    const glm::vec3 place(static_cast<float>(ChunkIndex.x * s), static_cast<float>(ChunkIndex.y * s),
                          static_cast<float>(ChunkIndex.z * s));
    transform()->SetPosition(place * transform()->localScale());
}

void Chunk::OnDestroy() {
    if (registered) ChunkManager::UnregisterChunk(this);
    registered = false;
}

BlockId Chunk::GetVoxel(int x, int y, int z) const {
    const Chunk* c = this;
    const int s = SideLength;
    for (;;) {
        if (x < 0) {
            c = c->NeighborChunks[3].get(), x += s;
        } else if (x >= s) {
            c = c->NeighborChunks[2].get(), x -= s;
        } else if (y < 0) {
            c = c->NeighborChunks[1].get(), y += s;
        } else if (y >= s) {
            c = c->NeighborChunks[0].get(), y -= s;
        } else if (z < 0) {
            c = c->NeighborChunks[5].get(), z += s;
        } else if (z >= s) {
            c = c->NeighborChunks[4].get(), z -= s;
        } else {
            return c->VoxelData[static_cast<size_t>(x + y * s + z * s * s)];
        }
        if (!c) return kNotLoaded;
    }
}

void Chunk::SetVoxel(int x, int y, int z, BlockId data, bool updateMesh) {
    Chunk* c = this;
    const int s = SideLength;
    for (;;) {
        if (x < 0) {
            c = c->NeighborChunks[3].get(), x += s;
        } else if (x >= s) {
            c = c->NeighborChunks[2].get(), x -= s;
        } else if (y < 0) {
            c = c->NeighborChunks[1].get(), y += s;
        } else if (y >= s) {
            c = c->NeighborChunks[0].get(), y -= s;
        } else if (z < 0) {
            c = c->NeighborChunks[5].get(), z += s;
        } else if (z >= s) {
            c = c->NeighborChunks[4].get(), z -= s;
        } else {
            break;
        }
        if (!c) return;
    }
    c->VoxelData[static_cast<size_t>(x + y * s + z * s * s)] = data;
    if (updateMesh) {
        c->UpdateNeighborsIfNeeded(x, y, z);
        c->FlaggedToUpdate = true;
    }
}

void Chunk::ClearVoxelData() {
    VoxelData.assign(static_cast<size_t>(SquaredSideLength) * static_cast<size_t>(SideLength), kEmptyBlock);
}

void Chunk::UpdateNeighborsIfNeeded(int x, int y, int z) {
    const int last = SideLength - 1;
    auto flag = [this](Direction d) {
        if (Chunk* n = NeighborChunks[static_cast<int>(d)].get()) n->FlaggedToUpdate = true;
    };
    if (x == 0 && NeighborChunks[3]) flag(Direction::left);
    else if (x == last) flag(Direction::right);
    if (y == 0 && NeighborChunks[1]) flag(Direction::down);
    else if (y == last) flag(Direction::up);
    if (z == 0 && NeighborChunks[5]) flag(Direction::back);
    else if (z == last) flag(Direction::forward);
}

Index Chunk::GetAdjacentIndex(int x, int y, int z, int direction) const {
    if (auto next = Index(x, y, z).GetAdjacentIndex(direction)) return *next;
    Log::Error("Chunk.GetAdjacentIndex failed! Returning default index.");
    return Index(x, y, z);
}

void Chunk::GetNeighbors() {
    for (int d = 0; d < kDirectionCount; ++d)
        if (!NeighborChunks[d])
            NeighborChunks[d] = ChunkManager::GetChunkComponent(ChunkIndex.GetAdjacentIndex(static_cast<Direction>(d)));
}

Index Chunk::PositionToVoxelIndex(const glm::vec3& position) const {
    const glm::vec3 local = transform()->InverseTransformPoint(position);
    return Index(RoundHalfEvenToInt(local.x), RoundHalfEvenToInt(local.y), RoundHalfEvenToInt(local.z));
}

Index Chunk::PositionToVoxelIndex(const glm::vec3& position, const glm::vec3& normal, bool returnAdjacent) const {
    return PositionToVoxelIndex(returnAdjacent ? position + 0.25f * normal : position - 0.25f * normal);
}

glm::vec3 Chunk::VoxelIndexToPosition(int x, int y, int z) const {
    return transform()->TransformPoint(
        glm::vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
}

// ---- VoxelInfo ----

VoxelInfo::VoxelInfo(const Index& voxel, Chunk* owner) : index(voxel), chunk(owner) {}
VoxelInfo::VoxelInfo(const Index& voxel, const std::optional<Index>& adjacent, Chunk* owner)
    : index(voxel), adjacentIndex(adjacent), chunk(owner) {}

BlockId VoxelInfo::GetVoxel() const { return chunk ? chunk->GetVoxel(index) : kNotLoaded; }
Voxel* VoxelInfo::GetVoxelType() const { return Engine::GetVoxelType(GetVoxel()); }
BlockId VoxelInfo::GetAdjacentVoxel() const {
    return chunk && adjacentIndex ? chunk->GetVoxel(*adjacentIndex) : kNotLoaded;
}
Voxel* VoxelInfo::GetAdjacentVoxelType() const { return Engine::GetVoxelType(GetAdjacentVoxel()); }
void VoxelInfo::SetVoxel(BlockId data, bool updateMesh) const {
    if (chunk) chunk->SetVoxel(index, data, updateMesh);
}

}  // namespace dravik
