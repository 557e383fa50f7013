// meshing/face_masks.h
//
// Which faces of a padded chunk show, one byte per block: bit k is the k-th
// face a block emits (forward, back, up, down, right, left; Facing
// kFaceEmitOrder[k]), kSpecial marks a block that takes the builder's
// block-by-block path. The bytes come from the block table's per-id codes,
// worked out sixteen or thirty-two blocks at a time (a row along x in one
// vector), so the rebuild loop never asks about a neighbour. Chunks wider
// than 32 blocks do not fit a vector and take the block-by-block path.
#pragma once

#include "meshing/padded_chunk.h"

#include <cstdint>
#include <vector>

namespace dravik {

class FaceMasks {
public:
    static constexpr int kMaxSide = 32;
    static constexpr uint8_t kSpecial = 64;

    // From the padded chunk's codes.
    void Build(const PaddedChunk& padded, bool showBorderFaces);

    // Faces and kSpecial of block (x, y, z) of the chunk.
    uint8_t Mask(int x, int y, int z) const { return Column(x, y)[z * ZStride()]; }
    // The masks of blocks (x, y, 0), (x, y, 1), ... are ZStride() apart from here.
    const uint8_t* Column(int x, int y) const { return cells.data() + (y * width + x); }
    int ZStride() const { return side * width; }
    // Bit z set: block (x, y, z) has faces or is special, so the builder
    // walks only those, in its own x, y, z order.
    uint32_t Visits(int x, int y) const { return visits[static_cast<size_t>(x * side + y)]; }
    // The faces of all plain cubes together (special blocks not counted),
    // so the builder can make room for the whole chunk at once.
    size_t FaceCount() const { return faces; }

private:
    template <int W, bool Border>
    void BuildRows(int pitch);

    const uint8_t* codesOf = nullptr;  // the padded chunk's, while building
    std::vector<uint8_t> cells;    // by (y + z * side) * width + x
    std::vector<uint32_t> visits;  // by x * side + y
    int side = 0;
    int width = 0;  // lanes per row: 16 or 32
    size_t faces = 0;
};

}  // namespace dravik
