#include "meshing/face_masks.h"

#include "meshing/mesh_block_table.h"

#include <bit>
#include <cstring>

namespace dravik {

namespace {

// Sixteen blocks of a row as one vector of bytes: the compiler's own vector
// type, so the same code is SSE on the desktop and NEON on a phone.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

inline Bytes16 Load(const uint8_t* p) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The masks of the sixteen blocks from `at` on: block i is lane i, its
// neighbours the same row one lane over or the rows one step away along y
// and z. `faces` gets each block's number of faces.
template <bool Border>
inline Bytes16 RowMasks(const uint8_t* at, int pitch, int plane, Bytes16& faces) {
    const Bytes16 c = Load(at);
    // Bit 0 of `own` for an opaque cube, bit 1 for a transparent one, lined
    // up with a neighbour's bit 0 (can be seen through) and bit 1 (is not
    // clear): an opaque cube shows against what can be seen through, a
    // transparent one against what is not clear, so a face shows wherever
    // own & neighbour is not zero. Whole-byte compares instead of bit
    // shifts: a vector has no byte shift, and each would cost two steps.
    const Bytes16 own = (c >> 3) & 3;
    const Bytes16 zero{};
    Bytes16 m = (c & 32) + (c & 32);  // kSpecial
    Bytes16 hidden = zero;            // minus one per hidden face
    auto face = [&](Bytes16 n, bool border, uint8_t bit) {
        // A chunk that is not loaded shows every face of a cube where
        // `border` allows, none elsewhere.
        if (border) n |= (Bytes16)((n & 4) == 4);
        const auto h = (Bytes16)((own & n) == zero);
        m |= ~h & bit;
        hidden += h;
    };
    // Bits in the order a block emits its faces: forward, back, up, down,
    // right, left.
    face(Load(at + plane), Border, 1);
    face(Load(at - plane), Border, 2);
    face(Load(at + pitch), true, 4);
    face(Load(at - pitch), Border, 8);
    face(Load(at + 1), Border, 16);
    face(Load(at - 1), Border, 32);
    faces = hidden + 6;  // blocks that are not plain cubes hide all six
    return m;
}

// The sum of the sixteen bytes, each at most 6 here: the two words added, then
// one multiply gathers a word's eight bytes into its top byte.
inline unsigned SumBytes(Bytes16 v) {
    uint64_t words[2];
    std::memcpy(words, &v, sizeof v);
    return static_cast<unsigned>(((words[0] + words[1]) * 0x0101010101010101ull) >> 56);
}

// Bit i set for each non-zero byte i of `w`: the top bit of each byte says
// "non-zero", and one multiply gathers the eight top bits into the top byte.
inline uint32_t NonZeroBytes(uint64_t w) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
    const uint64_t t = (((w & kLow7) + kLow7) | w) & kHigh;
    return static_cast<uint32_t>(((t >> 7) * 0x0102040810204080ull) >> 56);
}

inline uint64_t Word(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// A cheap test that passes for most rows of a chunk: the sixteen blocks
// from `at` on either draw nothing of their own (air), or are opaque cubes
// with nothing to see through around them, not even a chunk that is not
// loaded. Rows it does not pass get the full work.
inline bool NothingShows(const uint8_t* at, int pitch, int plane) {
    using T = MeshBlockTable;
    constexpr uint64_t kEach = 0x0101010101010101ull;
    constexpr uint64_t kOwn = kEach * (T::kCodeOwnOpaque | T::kCodeOwnClear | T::kCodeSpecial);
    constexpr uint64_t kNotPlain = kEach * (T::kCodeOwnClear | T::kCodeSpecial);
    constexpr uint64_t kOpen = kEach * (T::kCodeSeeThrough | T::kCodeNotLoaded);
    const uint64_t own = Word(at) | Word(at + 8);
    if ((own & kOwn) == 0) return true;
    if (own & kNotPlain) return false;
    // The row one block either way along x covers the row itself too.
    const Bytes16 around = Load(at - 1) | Load(at + 1) | Load(at + pitch) | Load(at - pitch) | Load(at + plane) |
                           Load(at - plane);
    uint64_t words[2];
    std::memcpy(words, &around, sizeof around);
    return ((words[0] | words[1]) & kOpen) == 0;
}

}  // namespace

void FaceMasks::Build(const PaddedChunk& padded, bool showBorderFaces) {
    side = padded.Side();
    width = side <= 16 ? 16 : 32;
    codesOf = padded.Data();
    cells.resize(static_cast<size_t>(side) * side * width);
    visits.assign(static_cast<size_t>(side) * side, 0u);
    const int pitch = padded.Pitch();
    if (width == 16) {
        if (showBorderFaces) BuildRows<16, true>(pitch);
        else BuildRows<16, false>(pitch);
    } else {
        if (showBorderFaces) BuildRows<32, true>(pitch);
        else BuildRows<32, false>(pitch);
    }
}

template <int W, bool Border>
void FaceMasks::BuildRows(int pitch) {
    using T = MeshBlockTable;
    static_assert(T::kCodeSeeThrough == 1 && T::kCodeNotClear == 2 && T::kCodeNotLoaded == 4 &&
                      T::kCodeOwnOpaque == 8 && T::kCodeOwnClear == 16 && T::kCodeSpecial == 32,
                  "the shifts read the code bits by position");
    static_assert(kSpecial == 64, "RowMasks doubles the special code bit into bit 6");
    Bytes16 valid[W / 16]{};
    for (int i = 0; i < side && i < W; ++i) valid[i / 16][i % 16] = 0xFF;
    // Locals: the masks are stored through byte pointers, after which the
    // compiler would read every member again.
    const int plane = pitch * pitch, s = side;
    const uint8_t* const codes = codesOf;
    uint8_t* const cellsAt = cells.data();
    uint32_t* const visitsAt = visits.data();
    size_t faceTotal = 0;
    for (int z = 0; z < s; ++z)
        for (int y = 0; y < s; ++y) {
            const uint8_t* at = codes + (1 + (y + 1) * pitch + (z + 1) * plane);
            uint8_t* out = cellsAt + static_cast<size_t>((y + z * s) * W);
            uint32_t busy = 0;
            for (int half = 0; half < W / 16; ++half) {
                // Rows with nothing to show are never visited, so their
                // masks need not even be written: air, and ground buried in
                // ground.
                if (NothingShows(at + 16 * half, pitch, plane)) continue;
                Bytes16 count;
                const Bytes16 m = RowMasks<Border>(at + 16 * half, pitch, plane, count) & valid[half];
                std::memcpy(out + 16 * half, &m, sizeof m);
                faceTotal += SumBytes(count & valid[half]);
                uint64_t words[2];
                std::memcpy(words, &m, sizeof m);
                busy |= (NonZeroBytes(words[0]) | NonZeroBytes(words[1]) << 8) << (16 * half);
            }
            // Turn the row's blocks into z bits per (x, y), the order blocks
            // are visited in.
            for (; busy; busy &= busy - 1) visitsAt[static_cast<size_t>(std::countr_zero(busy) * s + y)] |= 1u << z;
        }
    faces = faceTotal;
}

}  // namespace dravik
