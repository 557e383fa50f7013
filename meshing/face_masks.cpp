#include "meshing/face_masks.h"

#include "meshing/mesh_block_table.h"

#include <bit>


namespace dravik {

void FaceMasks::Build(const PaddedChunk& padded, const uint8_t* codes, bool showBorderFaces) {
    const int s = padded.Side();
    pitch = padded.Pitch();
    rows.resize(static_cast<size_t>(pitch) * pitch);
    const BlockId* ids = padded.Data();
    for (int pz = 0; pz < pitch; ++pz)
        for (int py = 0; py < pitch; ++py) {
            const bool interior = py > 0 && py <= s && pz > 0 && pz <= s;
            Classify(ids, codes, py + pz * pitch, interior);
        }
    visits.assign(static_cast<size_t>(s) * s, 0u);
    for (int z = 0; z < s; ++z)
        for (int y = 0; y < s; ++y) {
            const int row = Row(y, z);
            FacesOf(row, showBorderFaces);
            // Turn the row's blocks into z bits per (x, y), the order blocks
            // are visited in; only blocks with something to do are walked.
            for (uint32_t any = rows[static_cast<size_t>(row)].any; any; any &= any - 1) {
                const int x = std::countr_zero(any) - 1;
                visits[static_cast<size_t>(x * s + y)] |= 1u << z;
            }
        }
}

namespace {

// Bit b of each of the eight bytes of `w`, gathered into eight bits
// (byte i to bit i) with one multiply: the bytes' bits land side by side in
// the top byte and nothing else reaches it.
inline uint32_t GatherBit(uint64_t w, int b) {
    return static_cast<uint32_t>((((w >> b) & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56);
}

inline void Store(FaceMasks::RowBits& r, uint32_t seeThrough, uint32_t notClear, uint32_t notLoaded,
                  uint32_t ownOpaque, uint32_t ownClear, uint32_t special) {
    r.seeThrough = seeThrough;
    r.notClear = notClear;
    r.notLoaded = notLoaded;
    r.ownOpaque = ownOpaque;
    r.ownClear = ownClear;
    r.special = special;
}

}  // namespace

void FaceMasks::Classify(const BlockId* ids, const uint8_t* codes, int row, bool interior) {
    const BlockId* cells = ids + static_cast<size_t>(row) * pitch;
    const int s = pitch - 2;
    const uint32_t inside = ((1u << s) - 1u) << 1;
    RowBits& r = rows[static_cast<size_t>(row)];
    uint32_t diff = 0;
    for (int x = 2; x <= s; ++x) diff |= static_cast<uint32_t>(cells[x] ^ cells[1]);
    // Each code bit gathered over the row's cells, straight into the row:
    // no array in between, since stores read back wider stall the loads.
    const uint32_t own = interior ? inside : 0u;  // shell rows only show how they look
    if (diff == 0) {
        // Air and buried ground: one code for the whole inside of the row.
        const uint32_t first = codes[cells[0]], middle = codes[cells[1]], last = codes[cells[pitch - 1]];
        auto plane = [&](int b) {
            return ((0u - (middle >> b & 1u)) & inside) | (first >> b & 1u) | ((last >> b & 1u) << (pitch - 1));
        };
        Store(r, plane(0), plane(1), plane(2), plane(3) & own, plane(4) & own, plane(5) & own);
        return;
    }
    auto pack = [&](int from) {
        uint64_t w = 0;
        for (int x = from; x < from + 8 && x < pitch; ++x) w |= static_cast<uint64_t>(codes[cells[x]]) << (8 * (x - from));
        return w;
    };
    const uint64_t w0 = pack(0), w1 = pack(8), w2 = pitch > 16 ? pack(16) : 0, w3 = pitch > 24 ? pack(24) : 0;
    auto plane = [&](int b) {
        return GatherBit(w0, b) | GatherBit(w1, b) << 8 | GatherBit(w2, b) << 16 | GatherBit(w3, b) << 24;
    };
    Store(r, plane(0), plane(1), plane(2), plane(3) & own, plane(4) & own, plane(5) & own);
}

void FaceMasks::FacesOf(int row, bool showBorderFaces) {
    RowBits& r = rows[static_cast<size_t>(row)];
    r.any = r.special;
    if (!(r.ownOpaque | r.ownClear)) {
        for (uint32_t& f : r.faces) f = 0;
        return;
    }
    const RowBits* n[kDirectionCount] = {&rows[static_cast<size_t>(row + 1)],         &rows[static_cast<size_t>(row - 1)],
                                         &r,
                                         &r,
                                         &rows[static_cast<size_t>(row + pitch)], &rows[static_cast<size_t>(row - pitch)]};
    for (int d = 0; d < kDirectionCount; ++d) {
        uint32_t see = n[d]->seeThrough, notClear = n[d]->notClear, missing = n[d]->notLoaded;
        // Right and left neighbours sit in this row, one bit over.
        if (d == static_cast<int>(Direction::right)) see >>= 1, notClear >>= 1, missing >>= 1;
        if (d == static_cast<int>(Direction::left)) see <<= 1, notClear <<= 1, missing <<= 1;
        // Faces towards a chunk that is not loaded: only up, unless asked for.
        const uint32_t border = showBorderFaces || d == static_cast<int>(Direction::up) ? missing : 0u;
        r.faces[d] = (r.ownOpaque & (see | border)) | (r.ownClear & (notClear | border));
        r.any |= r.faces[d];
    }
}

}  // namespace dravik
