#include "meshing/padded_chunk.h"

#include "world/chunk.h"

#include <cstring>

namespace dravik {

namespace {

typedef uint16_t Ids8 __attribute__((vector_size(16)));

// Codes rows of ids. Most of a chunk is long runs of one id (air above,
// ground below): eight ids that all equal the last id looked up take one
// compare and one store; mixed ones are looked up one by one. Kept in
// locals by the loops that use it, so the run stays in registers.
struct RowCoder {
    static constexpr uint64_t kEach = 0x0101010101010101ull;
    const uint8_t* codes;
    Ids8 run;
    uint64_t runCodes;

    explicit RowCoder(const uint8_t* c) : codes(c), run(Ids8{} + kEmptyBlock), runCodes(kEach * c[kEmptyBlock]) {}

    // `n` ids; called with a constant 16 for the usual chunk, which unrolls
    // into two groups without a loop.
    [[gnu::always_inline]] void Row(uint8_t* out, const BlockId* from, int n) {
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            Ids8 v;
            std::memcpy(&v, from + i, sizeof v);
            const Ids8 d = v ^ run;
            uint64_t diff[2];
            std::memcpy(diff, &d, sizeof d);
            if ((diff[0] | diff[1]) == 0) {
                std::memcpy(out + i, &runCodes, sizeof runCodes);
                continue;
            }
            for (int k = i; k < i + 8; ++k) out[k] = codes[from[k]];
            run = Ids8{} + from[i + 7];
            runCodes = kEach * out[i + 7];
        }
        for (; i < n; ++i) out[i] = codes[from[i]];
    }
};

}  // namespace

bool PaddedChunk::Fill(const Chunk& chunk, const uint8_t* codes) {
    const int s = chunk.SideLength;
    if (s <= 0 || chunk.VoxelData.size() != static_cast<size_t>(s) * s * s) return false;
    if (s != side) {
        side = s;
        pitch = s + 2;
        const int plane = pitch * pitch;
        // The edges and corners of the shell are never a face neighbour;
        // the slack after the last row lets a row be read as whole vectors.
        cells.assign(static_cast<size_t>(plane) * pitch + 32, 0);
        step = {pitch, -pitch, 1, -1, plane, -plane};
    }
    RowCoder coder(codes);
    const BlockId* src = chunk.VoxelData.data();
    uint8_t* out = &cells[static_cast<size_t>(At(0, 0, 0))];
    const int plane = pitch * pitch;
    for (int z = 0; z < s; ++z)
        for (int y = 0; y < s; ++y) {
            const BlockId* from = src + (y * s + z * s * s);
            uint8_t* to = out + (y * pitch + z * plane);
            if (s == 16) coder.Row(to, from, 16);
            else coder.Row(to, from, s);
        }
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

void PaddedChunk::FillShell(const Chunk* n, Direction d, const uint8_t* codes) {
    const int s = side;
    const BlockId* src = n ? n->VoxelData.data() : nullptr;
    const uint8_t missing = codes[kNotLoaded];
    const int rowStep = pitch;  // a local: a store through a byte pointer would make the member be read again
    RowCoder coder(codes);
    switch (d) {
    case Direction::right:
    case Direction::left: {
        // One id per row of the neighbour: its first or last column.
        const int x = d == Direction::right ? s : -1, sx = d == Direction::right ? 0 : s - 1;
        for (int z = 0; z < s; ++z) {
            uint8_t* to = &cells[static_cast<size_t>(At(x, 0, z))];
            if (!src) {
                for (int y = 0; y < s; ++y) to[y * rowStep] = missing;
                continue;
            }
            const BlockId* from = src + (sx + z * s * s);
            for (int y = 0; y < s; ++y, to += rowStep, from += s) *to = codes[*from];
        }
        break;
    }
    case Direction::up:
    case Direction::down: {
        const int y = d == Direction::up ? s : -1, sy = d == Direction::up ? 0 : s - 1;
        for (int z = 0; z < s; ++z) {
            uint8_t* row = &cells[static_cast<size_t>(At(0, y, z))];
            if (src) coder.Row(row, src + (sy * s + z * s * s), s);
            else std::memset(row, missing, static_cast<size_t>(s));
        }
        break;
    }
    case Direction::forward:
    case Direction::back: {
        const int z = d == Direction::forward ? s : -1, sz = d == Direction::forward ? 0 : s - 1;
        for (int y = 0; y < s; ++y) {
            uint8_t* row = &cells[static_cast<size_t>(At(0, y, z))];
            if (src) coder.Row(row, src + (y * s + sz * s * s), s);
            else std::memset(row, missing, static_cast<size_t>(s));
        }
        break;
    }
    }
}

}  // namespace dravik
