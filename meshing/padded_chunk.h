// meshing/padded_chunk.h
//
// A chunk's blocks as the mesh builder's per-id codes (see MeshBlockTable),
// with a one-block shell taken from its six face neighbours, so the builder
// reads every neighbour of a block from one array with a fixed offset and no
// border test. The shell holds the code of 65535 where a neighbour chunk is
// missing, as a read across the border would. The ids themselves are read
// from the chunk: only the codes are copied.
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
    // Codes the chunk and the shell by `codes` (the block table's per-id
    // codes); false (and nothing to mesh) when the chunk's array does not
    // hold SideLength³ ids.
    bool Fill(const Chunk& chunk, const uint8_t* codes);

    // The id when the chunk and the layers of all six neighbours that touch
    // it hold that one id (deep ground, open sky), read without copying.
    static std::optional<BlockId> UniformBlock(const Chunk& chunk);

    int Side() const { return side; }
    int Pitch() const { return pitch; }
    // Index of block (x, y, z) of the chunk; x runs fastest, as in the chunk.
    int At(int x, int y, int z) const { return (x + 1) + (y + 1) * pitch + (z + 1) * pitch * pitch; }
    uint8_t operator[](int i) const { return cells[static_cast<size_t>(i)]; }
    // Whole vectors may be read from any block on: the array ends in slack.
    const uint8_t* Data() const { return cells.data(); }
    // The step to the neighbour in each direction, by Direction number.
    const std::array<int, kDirectionCount>& Step() const { return step; }

private:
    void FillShell(const Chunk* neighbour, Direction side, const uint8_t* codes);

    std::vector<uint8_t> cells;  // grows once per side length, then reused
    std::array<int, kDirectionCount> step{};
    int side = 0;
    int pitch = 0;
};

}  // namespace dravik
