// meshing/padded_chunk.h
//
// A chunk's block ids with a one-block shell taken from its six face
// neighbours, so the mesh builder reads every neighbour of a block from one
// array with a fixed offset and no border test. The shell holds 65535 where
// a neighbour chunk is missing, as a read across the border would.
#pragma once

#include "world/index.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace dravik {

class Chunk;

class PaddedChunk {
public:
    // Copies the chunk and the shell; false (and nothing to mesh) when the
    // chunk's array does not hold SideLength³ ids.
    bool Fill(const Chunk& chunk);

    // The id when the chunk and the layers of all six neighbours that touch
    // it hold that one id (deep ground, open sky), read without copying.
    static std::optional<BlockId> UniformBlock(const Chunk& chunk);

    int Side() const { return side; }
    int Pitch() const { return pitch; }
    // Index of block (x, y, z) of the chunk; x runs fastest, as in the chunk.
    int At(int x, int y, int z) const { return (x + 1) + (y + 1) * pitch + (z + 1) * pitch * pitch; }
    BlockId operator[](int i) const { return ids[static_cast<size_t>(i)]; }
    const BlockId* Data() const { return ids.data(); }
    // The step to the neighbour in each direction, by Direction number.
    const std::array<int, kDirectionCount>& Step() const { return step; }

private:
    void FillShell(const Chunk* neighbour, Direction side);

    std::vector<BlockId> ids;  // grows once per side length, then reused
    std::array<int, kDirectionCount> step{};
    int side = 0;
    int pitch = 0;
};

}  // namespace dravik
