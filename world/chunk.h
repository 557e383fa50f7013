// world/chunk.h
//
// The block storage of one chunk: a cube of SideLength³ ids (x fastest,
// then y, then z), the six neighbour links, and reads and writes that walk
// across borders through those links. A chunk made by the manager fills
// itself on creation (stored data, else the generator), waits for its
// neighbours' data to be queued for meshing, rebuilds when flagged and
// saves and removes itself when flagged to go.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "world/index.h"
#include "world/voxel_info.h"

#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cassert>
#include <functional>
#include <optional>
#include <vector>

namespace dravik {

class Chunk : public Component {
    DRAVIK_COMPONENT(Chunk, Component)
public:
    std::vector<BlockId> VoxelData;
    Index ChunkIndex;
    std::array<Ref<Chunk>, kDirectionCount> NeighborChunks;  // by Direction number
    bool Empty = false;
    bool Fresh = true;
    bool EnableTimeout = false;
    bool DisableMesh = false;
    bool FlaggedToRemove = false;
    float Lifetime = 0.f;  // seconds
    bool FlaggedToUpdate = false;
    bool InUpdateQueue = false;
    bool VoxelsDone = false;
    // A host's chunk holding an edit it cannot save: removing it would lose
    // the edit while clients still show it, so it stays.
    bool KeepUnsaved = false;
    int SideLength = 0;
    int SquaredSideLength = 0;
    Ref<GameObject> MeshContainer;  // template of an extra render object
    Ref<GameObject> ChunkCollider;  // template of the no-collide collision object
    static inline int CurrentChunkDataRequests = 0;
    // A client of a shared world asks the server for the data of a new
    // chunk here; the sync layer sets it.
    static inline std::function<void(Chunk&)> RequestChunkData;

    static void Reflect(Reflector<Chunk>& r);

    // A chunk object of the template at the chunk index, filled from storage
    // or the generator; none when the registry already holds the index. The
    // index is handed over as it is: read back from a far position it would
    // round onto another chunk's key.
    static GameObject* CreateAt(const GameObject* chunkTemplate, const Index& index, const glm::quat& rotation);

    // Creation: index (handed over, else from the position it was placed at),
    // registration, an all-air array, the move to its place in the world,
    // and for chunks made by CreateAt the fill.
    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    void LateUpdate() override;

    // Lifecycle.
    void AddToQueueWhenReady();
    bool AllNeighborsHaveData() const;
    void ConnectNeighbors();
    void RebuildMesh();
    void SaveData();
    void FlagToRemove() { FlaggedToRemove = true; }
    bool TryLoadVoxelData();
    void GenerateVoxelData();
    bool HasRenderMesh() const;
    bool IsRegistered() const { return registered; }

    // Across borders: 65535 when a needed neighbour is not linked.
    BlockId GetVoxel(int x, int y, int z) const;
    BlockId GetVoxel(const Index& i) const { return GetVoxel(i.x, i.y, i.z); }
    // Across borders: dropped when a needed neighbour is not linked. With
    // updateMesh the chunk reached and the neighbours it borders are flagged.
    void SetVoxel(int x, int y, int z, BlockId data, bool updateMesh);
    void SetVoxel(const Index& i, BlockId data, bool updateMesh) { SetVoxel(i.x, i.y, i.z, data, updateMesh); }

    // Own array only; the caller keeps coordinates inside the chunk.
    BlockId GetVoxelSimple(int raw) const {
        assert(raw >= 0 && static_cast<size_t>(raw) < VoxelData.size());
        return VoxelData[static_cast<size_t>(raw)];
    }
    BlockId GetVoxelSimple(int x, int y, int z) const { return GetVoxelSimple(RawIndex(x, y, z)); }
    BlockId GetVoxelSimple(const Index& i) const { return GetVoxelSimple(i.x, i.y, i.z); }
    void SetVoxelSimple(int raw, BlockId data) {
        assert(raw >= 0 && static_cast<size_t>(raw) < VoxelData.size());
        VoxelData[static_cast<size_t>(raw)] = data;
    }
    void SetVoxelSimple(int x, int y, int z, BlockId data) { SetVoxelSimple(RawIndex(x, y, z), data); }
    void SetVoxelSimple(const Index& i, BlockId data) { SetVoxelSimple(i.x, i.y, i.z, data); }

    int GetDataLength() const { return static_cast<int>(VoxelData.size()); }
    void ClearVoxelData();
    void FlagToUpdate() { FlaggedToUpdate = true; }
    void UpdateNeighborsIfNeeded(int x, int y, int z);

    Index GetAdjacentIndex(int x, int y, int z, int direction) const;
    Index GetAdjacentIndex(const Index& i, int direction) const { return GetAdjacentIndex(i.x, i.y, i.z, direction); }
    // Fills links that are none from the chunk registry; never replaces one.
    void GetNeighbors();

    Index PositionToVoxelIndex(const glm::vec3& position) const;
    // A quarter unit along the normal: in front of the surface with
    // returnAdjacent, behind it (the voxel whose face was hit) without.
    Index PositionToVoxelIndex(const glm::vec3& position, const glm::vec3& normal, bool returnAdjacent) const;
    glm::vec3 VoxelIndexToPosition(int x, int y, int z) const;
    glm::vec3 VoxelIndexToPosition(const Index& i) const { return VoxelIndexToPosition(i.x, i.y, i.z); }

private:
    Routine QueueWhenReady();
    void FillVoxelData();
    void TryRemove();
    static inline std::optional<Index> handedIndex;  // set by CreateAt around the copy

    int RawIndex(int x, int y, int z) const { return x + y * SideLength + z * SquaredSideLength; }
    bool registered = false;
};

}  // namespace dravik
