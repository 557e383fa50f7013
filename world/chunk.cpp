#include "world/chunk.h"

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/render/mesh_renderer.h"
#include "world/chunk_data_files.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/terrain_generator.h"

namespace dravik {

DRAVIK_TYPE(Chunk)

void Chunk::Reflect(Reflector<Chunk>& r) {
    r.Field("MeshContainer", &Chunk::MeshContainer);
    r.Field("ChunkCollider", &Chunk::ChunkCollider);
}

GameObject* Chunk::CreateAt(const GameObject* chunkTemplate, const Index& index, const glm::quat& rotation) {
    handedIndex = index;
    GameObject* go = Instantiate(chunkTemplate, index.ToVector3(), rotation);
    handedIndex.reset();
    if (!go) return nullptr;
    const Chunk* c = go->GetComponent<Chunk>();
    return c && c->registered ? go : nullptr;
}

void Chunk::Awake() {
    // The creator hands the index over; a chunk placed by hand reads it back
    // from the position it was placed at, before it moves to its place.
    const bool handed = handedIndex.has_value();
    ChunkIndex = handed ? *handedIndex : Index(transform()->position());
    handedIndex.reset();
    SideLength = Engine::ChunkSideLength > 0 ? Engine::ChunkSideLength : 0;
    SquaredSideLength = SideLength * SideLength;
    for (auto& n : NeighborChunks) n = nullptr;
    Fresh = true;
    ClearVoxelData();  // readable even when refused, until it goes at the end of the frame
    if (!ChunkManager::RegisterChunk(this)) {
        Scene::Destroy(gameObject());
        return;
    }
    registered = true;
    const double s = SideLength;
    const glm::vec3 place(static_cast<float>(ChunkIndex.x * s), static_cast<float>(ChunkIndex.y * s),
                          static_cast<float>(ChunkIndex.z * s));
    transform()->SetPosition(place * transform()->localScale());
    if (handed) FillVoxelData();
}

void Chunk::FillVoxelData() {
    ++ChunkManager::Stats.created;
    if (Engine::EnableMultiplayer && Network::isClient()) {
        // The server sends the data later; until then the chunk is not done.
        if (RequestChunkData) RequestChunkData(*this);
        return;
    }
    if (Engine::SaveVoxelData && TryLoadVoxelData()) {
        ++ChunkManager::Stats.loaded;
        return;
    }
    GenerateVoxelData();
    ++ChunkManager::Stats.generated;
}

bool Chunk::TryLoadVoxelData() {
    ChunkDataFiles* files = gameObject()->GetComponent<ChunkDataFiles>();
    return files && files->LoadData();
}

void Chunk::GenerateVoxelData() {
    if (TerrainGenerator* generator = gameObject()->GetComponent<TerrainGenerator>()) {
        generator->InitializeGenerator();
        return;
    }
    // Nothing to fill it with: an air chunk, so neighbours waiting for its data go on.
    Empty = true;
    VoxelsDone = true;
}

void Chunk::OnDestroy() {
    if (registered) ChunkManager::UnregisterChunk(this);
    registered = false;
}

// ---- lifecycle ----

void Chunk::Update() { ChunkManager::SavesThisFrame = 0; }

void Chunk::LateUpdate() {
    if (Engine::EnableChunkTimeout && EnableTimeout) {
        Lifetime += Time::deltaTime();
        if (Lifetime > Engine::ChunkTimeout) FlaggedToRemove = true;
    }
    if (FlaggedToUpdate && VoxelsDone && Engine::GenerateMeshes && !DisableMesh) {
        FlaggedToUpdate = false;
        RebuildMesh();
    }
    if (FlaggedToRemove) TryRemove();
}

void Chunk::TryRemove() {
    if (!registered) return;  // already on its way out
    if (KeepUnsaved && !Engine::SaveVoxelData) {
        FlaggedToRemove = false;
        return;
    }
    if (Engine::SaveVoxelData) {
        // Without a free save slot the chunk waits, registered, so its edits are never lost.
        if (ChunkDataFiles::SavingChunks || ChunkManager::SavesThisFrame >= Engine::MaxChunkSaves) return;
        ++ChunkManager::SavesThisFrame;
        SaveData();
        ++ChunkManager::Stats.saved;
    }
    // Unregistered now, after its save: a chunk created here from now on loads what was just saved.
    ChunkManager::UnregisterChunk(this);
    registered = false;
    ++ChunkManager::Stats.destroyed;
    Scene::Destroy(gameObject());
}

void Chunk::SaveData() {
    if (!Engine::SaveVoxelData) {
        ChunkDataFiles::NoteSavingOff();
        return;
    }
    if (ChunkDataFiles* files = gameObject()->GetComponent<ChunkDataFiles>()) files->SaveData();
}

void Chunk::AddToQueueWhenReady() { StartRoutine(QueueWhenReady()); }

Routine Chunk::QueueWhenReady() {
    for (;;) {
        if (VoxelsDone && AllNeighborsHaveData()) {
            ChunkManager::AddChunkToUpdateQueue(this);
            co_return;
        }
        if (ChunkManager::StopSpawning) co_return;
        co_await EndOfFrame{};
    }
}

bool Chunk::AllNeighborsHaveData() const {
    for (const Ref<Chunk>& n : NeighborChunks)
        if (n && !n->VoxelsDone) return false;
    return true;
}

void Chunk::ConnectNeighbors() {
    for (int d = 0; d < kDirectionCount; ++d) {
        Chunk* n = NeighborChunks[d].get();
        if (!n || !n->HasRenderMesh()) continue;
        Ref<Chunk>& back = n->NeighborChunks[static_cast<int>(Opposite(static_cast<Direction>(d)))];
        if (back) continue;
        // Meshed before this chunk existed: mesh it again, now seeing this chunk.
        n->AddToQueueWhenReady();
        back = this;
    }
}

void Chunk::RebuildMesh() {
    // The mesher sits above the world data and answers by name, so this
    // library never links it.
    gameObject()->SendMessage("RebuildMesh");
    ++ChunkManager::Stats.meshed;
    ConnectNeighbors();
}

bool Chunk::HasRenderMesh() const {
    const MeshFilter* filter = gameObject()->GetComponent<MeshFilter>();
    return filter && filter->mesh;
}

namespace {
// Follows the neighbour links until (x, y, z) lies inside a chunk, which it
// returns with the coordinates made local; null where a link is missing.
template <typename C>
C* WalkToOwner(C* c, int& x, int& y, int& z) {
    const int s = c->SideLength;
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
            return c;
        }
        if (!c) return nullptr;
    }
}

// One step along an axis when the coordinate lies past a border, chosen
// without a branch: whether a cell is in or out is a coin toss to the
// branch predictor.
template <typename C>
C* StepAxis(C* c, int& v, int s, int lowDirection, int highDirection) {
    const bool low = v < 0, high = v >= s;
    C* next = c->NeighborChunks[high ? highDirection : lowDirection].get();
    v += (low ? s : 0) - (high ? s : 0);
    return (low | high) ? next : c;
}

// The owner of (x, y, z). Nearly every call lies within one chunk of this
// one, which takes one step per axis at most, in the walk's own order.
template <typename C>
C* OwnerOf(C* c, int& x, int& y, int& z) {
    const int s = c->SideLength;
    const auto us = static_cast<unsigned>(s);
    if (x >= -s && x < 2 * s && y >= -s && y < 2 * s && z >= -s && z < 2 * s) {
        c = StepAxis(c, x, s, 3, 2);
        if (!c) return nullptr;
        c = StepAxis(c, y, s, 1, 0);
        if (!c) return nullptr;
        c = StepAxis(c, z, s, 5, 4);
        if (!c) return nullptr;
        if ((static_cast<unsigned>(x) < us) & (static_cast<unsigned>(y) < us) & (static_cast<unsigned>(z) < us)) return c;
    }
    return WalkToOwner(c, x, y, z);
}
}  // namespace

BlockId Chunk::GetVoxel(int x, int y, int z) const {
    const Chunk* c = OwnerOf(this, x, y, z);
    if (!c) return kNotLoaded;
    const int s = SideLength;
    return c->VoxelData[static_cast<size_t>(x + y * s + z * s * s)];
}

void Chunk::SetVoxel(int x, int y, int z, BlockId data, bool updateMesh) {
    Chunk* c = OwnerOf(this, x, y, z);
    if (!c) return;
    const int s = SideLength;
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
