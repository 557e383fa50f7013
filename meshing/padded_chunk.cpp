#include "meshing/padded_chunk.h"

#include "world/chunk.h"

#include <algorithm>
#include <cstring>

namespace dravik {

namespace {

// One row of ids; the usual 16-block row is a fixed-size copy the compiler
// does in two moves instead of a call into the C library.
inline void CopyRow(BlockId* to, const BlockId* from, int s) {
    if (s == 16) std::memcpy(to, from, sizeof(BlockId) * 16);
    else std::memcpy(to, from, sizeof(BlockId) * static_cast<size_t>(s));
}

}  // namespace

bool PaddedChunk::Fill(const Chunk& chunk) {
    const int s = chunk.SideLength;
    if (s <= 0 || chunk.VoxelData.size() != static_cast<size_t>(s) * s * s) return false;
    if (s != side) {
        side = s;
        pitch = s + 2;
        const int plane = pitch * pitch;
        ids.assign(static_cast<size_t>(plane) * pitch, kNotLoaded);
        step = {pitch, -pitch, 1, -1, plane, -plane};
    }
    const BlockId* src = chunk.VoxelData.data();
    for (int z = 0; z < s; ++z)
        for (int y = 0; y < s; ++y)
            CopyRow(&ids[static_cast<size_t>(At(0, y, z))], src + (y * s + z * s * s), s);
    for (int d = 0; d < kDirectionCount; ++d) {
        const Chunk* n = chunk.NeighborChunks[static_cast<size_t>(d)].get();
        // A neighbour of another size cannot line up block for block: it reads as missing.
        if (n && (n->SideLength != s || n->VoxelData.size() != chunk.VoxelData.size())) n = nullptr;
        FillShell(n, static_cast<Direction>(d));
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
    for (size_t z = 0; z < row; ++z)
        if (!same(data(Direction::up) + z * plane, row) || !same(data(Direction::down) + z * plane + (plane - row), row))
            return std::nullopt;
    // The side layers lie one id per row. Deep in the ground the side
    // neighbours are all one id too, which one wide compare of the whole
    // neighbour shows faster than the single ids.
    for (const Direction d : {Direction::right, Direction::left}) {
        if (same(data(d), n)) continue;
        const BlockId* layer = data(d) + (d == Direction::right ? 0 : row - 1);
        for (size_t z = 0; z < row; ++z)
            if (!AllEqual(layer + z * plane, row, row, id)) return std::nullopt;
    }
    return id;
}

void PaddedChunk::FillShell(const Chunk* n, Direction d) {
    const int s = side;
    const BlockId* src = n ? n->VoxelData.data() : nullptr;
    switch (d) {
    case Direction::right:
    case Direction::left: {
        // One id per row of the neighbour: its first or last column.
        const int x = d == Direction::right ? s : -1, sx = d == Direction::right ? 0 : s - 1;
        for (int z = 0; z < s; ++z) {
            BlockId* to = &ids[static_cast<size_t>(At(x, 0, z))];
            const BlockId* from = src ? src + (sx + z * s * s) : nullptr;
            for (int y = 0; y < s; ++y) to[y * pitch] = from ? from[y * s] : kNotLoaded;
        }
        break;
    }
    case Direction::up:
    case Direction::down: {
        const int y = d == Direction::up ? s : -1, sy = d == Direction::up ? 0 : s - 1;
        for (int z = 0; z < s; ++z) {
            BlockId* row = &ids[static_cast<size_t>(At(0, y, z))];
            if (src) CopyRow(row, src + (sy * s + z * s * s), s);
            else std::fill(row, row + s, kNotLoaded);
        }
        break;
    }
    case Direction::forward:
    case Direction::back: {
        const int z = d == Direction::forward ? s : -1, sz = d == Direction::forward ? 0 : s - 1;
        for (int y = 0; y < s; ++y) {
            BlockId* row = &ids[static_cast<size_t>(At(0, y, z))];
            if (src) CopyRow(row, src + (y * s + sz * s * s), s);
            else std::fill(row, row + s, kNotLoaded);
        }
        break;
    }
    }
}

}  // namespace dravik
