#include "meshing/padded_chunk.h"

#include "world/chunk.h"

#include <algorithm>
#include <cstring>

namespace dravik {

namespace {

// The codes of n ids side by side. Eight at a time through locals: a store
// through a byte pointer may alias anything, so one look-up per store
// would read the ids again.
[[gnu::always_inline]] inline void LookUp(uint8_t* to, const BlockId* from, size_t n, const uint8_t* codes) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word = 0;
        for (size_t k = 0; k < 8; ++k) word |= uint64_t{codes[from[i + k]]} << (8 * k);
        std::memcpy(to + i, &word, sizeof word);
    }
    for (; i < n; ++i) to[i] = codes[from[i]];
}

// The same for ids `fromStep` apart into cells `toStep` apart.
[[gnu::always_inline]] inline void LookUp(uint8_t* to, size_t toStep, const BlockId* from, size_t fromStep, size_t n,
                                          const uint8_t* codes) {
    for (size_t i = 0; i < n; ++i) to[i * toStep] = codes[from[i * fromStep]];
}

}  // namespace

bool PaddedChunk::Fill(const Chunk& chunk, const uint8_t* codes) {
    const int s = chunk.SideLength;
    if (s <= 0 || chunk.VoxelData.size() != static_cast<size_t>(s) * s * s) return false;
    if (s != side) {
        side = s;
        pitch = s + 2;
        const int plane = pitch * pitch;
        // The edges and corners of the shell are never read; they and the
        // slack stay zero.
        cells.assign(static_cast<size_t>(plane) * pitch + kSlack, 0);
        step = {pitch, -pitch, 1, -1, plane, -plane};
    }
    const BlockId* src = chunk.VoxelData.data();
    const size_t row = static_cast<size_t>(s);
    for (int z = 0; z < s; ++z)
        for (int y = 0; y < s; ++y)
            LookUp(&cells[static_cast<size_t>(At(0, y, z))], src + (y * s + z * s * s), row, codes);
    for (int d = 0; d < kDirectionCount; ++d) {
        const Chunk* n = chunk.NeighborChunks[static_cast<size_t>(d)].get();
        // A neighbour of another size cannot line up block for block: it reads as missing.
        if (n && (n->SideLength != s || n->VoxelData.size() != chunk.VoxelData.size())) n = nullptr;
        FillShell(n, static_cast<Direction>(d), codes);
    }
    return true;
}

namespace {

// Whether n ids from `from` on, `stride` apart, all equal `id`; for the
// neighbour layers that do not lie side by side in memory.
bool AllEqual(const BlockId* from, size_t n, size_t stride, BlockId id) {
    BlockId diff = 0;
    for (size_t i = 0; i < n; ++i) diff |= static_cast<BlockId>(from[i * stride] ^ id);
    return diff == 0;
}

}  // namespace

std::optional<BlockId> PaddedChunk::UniformBlock(const Chunk& chunk) {
    const int s = chunk.SideLength;
    const size_t row = static_cast<size_t>(s), plane = row * row, n = plane * row;
    if (s <= 0 || chunk.VoxelData.size() != n) return std::nullopt;
    const BlockId* own = chunk.VoxelData.data();
    const BlockId id = own[0];
    // The ids all equal their neighbour in memory, compared by the C
    // library's wide compare: it stops at the first difference, which for a
    // chunk with a surface in it comes early.
    if (std::memcmp(own, own + 1, (n - 1) * sizeof(BlockId)) != 0) return std::nullopt;
    const Chunk* nb[kDirectionCount];
    for (int d = 0; d < kDirectionCount; ++d) {
        nb[d] = chunk.NeighborChunks[static_cast<size_t>(d)].get();
        if (!nb[d] || nb[d]->SideLength != s || nb[d]->VoxelData.size() != n) return std::nullopt;
    }
    auto data = [&](Direction d) { return nb[static_cast<int>(d)]->VoxelData.data(); };
    // The layer of each neighbour that touches this chunk, against this
    // chunk's own ids (all `id` by now): whole z planes, rows along x, or
    // single ids along x.
    auto same = [&](const BlockId* from, size_t count) { return std::memcmp(from, own, count * sizeof(BlockId)) == 0; };
    if (!same(data(Direction::forward), plane) || !same(data(Direction::back) + (n - plane), plane))
        return std::nullopt;
    for (size_t z = 0; z < row; ++z) {
        if (!same(data(Direction::up) + z * plane, row) || !same(data(Direction::down) + z * plane + (plane - row), row) ||
            !AllEqual(data(Direction::right) + z * plane, row, row, id) ||
            !AllEqual(data(Direction::left) + z * plane + (row - 1), row, row, id))
            return std::nullopt;
    }
    return id;
}

void PaddedChunk::FillShell(const Chunk* n, Direction d, const uint8_t* codes) {
    const size_t s = static_cast<size_t>(side), plane = s * s;
    const BlockId* src = n ? n->VoxelData.data() : nullptr;
    // One row of the shell: s cells `toStep` apart, from the neighbour's ids
    // `fromStep` apart, or the code of a chunk that is not loaded.
    auto row = [&](int at, size_t toStep, size_t from, size_t fromStep) {
        uint8_t* to = &cells[static_cast<size_t>(at)];
        if (!src)
            for (size_t i = 0; i < s; ++i) to[i * toStep] = codes[kNotLoaded];
        else if (toStep == 1 && fromStep == 1)
            LookUp(to, src + from, s, codes);
        else
            LookUp(to, toStep, src + from, fromStep, s, codes);
    };
    const auto first = [&](bool positive) { return positive ? size_t{0} : s - 1; };
    switch (d) {
    case Direction::right:
    case Direction::left: {
        const bool right = d == Direction::right;
        for (int z = 0; z < side; ++z)
            row(At(right ? side : -1, 0, z), static_cast<size_t>(pitch), first(right) + static_cast<size_t>(z) * plane, s);
        break;
    }
    case Direction::up:
    case Direction::down: {
        const bool up = d == Direction::up;
        for (int z = 0; z < side; ++z) row(At(0, up ? side : -1, z), 1, first(up) * s + static_cast<size_t>(z) * plane, 1);
        break;
    }
    case Direction::forward:
    case Direction::back: {
        const bool forward = d == Direction::forward;
        for (int y = 0; y < side; ++y)
            row(At(0, y, forward ? side : -1), 1, static_cast<size_t>(y) * s + first(forward) * plane, 1);
        break;
    }
    }
}

}  // namespace dravik
