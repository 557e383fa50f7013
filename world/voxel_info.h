// world/voxel_info.h
//
// A reference to one voxel: its index in a chunk, the cell in front of the
// face a ray hit (where a new block would go) and the chunk. Reads and
// writes go through the chunk, so an index outside it reaches a neighbour.
#pragma once

#include "engine/core/object.h"
#include "world/index.h"

#include <optional>

namespace dravik {

class Chunk;
class Voxel;

struct VoxelInfo {
    Index index;
    std::optional<Index> adjacentIndex;  // none unless a ray cast made it
    Ref<Chunk> chunk;

    VoxelInfo() = default;
    VoxelInfo(const Index& voxel, Chunk* owner);
    VoxelInfo(const Index& voxel, const std::optional<Index>& adjacent, Chunk* owner);

    // 65535 when the chunk is gone or the index reaches a chunk not loaded.
    BlockId GetVoxel() const;
    Voxel* GetVoxelType() const;
    BlockId GetAdjacentVoxel() const;  // 65535 without an adjacent index
    Voxel* GetAdjacentVoxelType() const;
    void SetVoxel(BlockId data, bool updateMesh) const;
};

}  // namespace dravik
