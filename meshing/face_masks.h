// meshing/face_masks.h
//
// Which faces of a padded chunk show, as bit rows: one 32-bit word per row
// of blocks along x and per direction, worked out with shifts and ands over
// whole rows instead of six look-ups per block. Rows that hold one id (air,
// buried ground) cost a comparison each. Chunks wider than 30 blocks do not
// fit a word and take the builder's block-by-block path.
#pragma once

#include "meshing/padded_chunk.h"
#include "world/index.h"

#include <cstdint>
#include <vector>

namespace dravik {

class FaceMasks {
public:
    static constexpr int kMaxSide = 30;

    // `codes` is the block table's per-id code array.
    void Build(const PaddedChunk& padded, const uint8_t* codes, bool showBorderFaces);

    // Row of block (·, y, z) of the chunk; bit x + 1 stands for block x.
    int Row(int y, int z) const { return (y + 1) + (z + 1) * pitch; }
    // Bit x + 1 set: block x of the row has a face towards d (Direction number).
    uint32_t Faces(int row, int d) const { return rows[static_cast<size_t>(row)].faces[d]; }
    // Blocks that need the block-by-block path.
    uint32_t Special(int row) const { return rows[static_cast<size_t>(row)].special; }
    // Bit z set: block (x, y, z) has faces or is special.
    uint32_t Visits(int x, int y) const { return visits[static_cast<size_t>(x * side() + y)]; }

    struct RowBits {
        uint32_t seeThrough, notClear, notLoaded, ownOpaque, ownClear, special;
        uint32_t faces[kDirectionCount];
        uint32_t any;
    };
private:
    void Classify(const BlockId* ids, const uint8_t* codes, int row, bool interior);
    void FacesOf(int row, bool showBorderFaces);

    std::vector<RowBits> rows;
    int side() const { return pitch - 2; }
    std::vector<uint32_t> visits;  // by x * side + y
    int pitch = 0;
};

}  // namespace dravik
