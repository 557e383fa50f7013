/*
 * Packs a chunk's blocks into run-length pairs and unpacks them again, in one forward pass each
 * way. RleDecode writes as it reads and stops at the first pair it cannot take, while RleCheck
 * judges the text without writing and RleRepair salvages what it can. The decoder is looser than
 * the check: it takes zero counts, extra pairs and ids above the known range, so a caller that
 * needs those refused must run RleCheck first.
 */
#include "world/rle.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dravik {

void RleEncode(std::span<const BlockId> blocks, std::u16string& out) {
    out.clear();
    const size_t n = blocks.size();
    if (n == 0) return;
    // Pairs go into a buffer sized for the worst case (every block its own
    // run, plus the splits of long runs), with no capacity test per pair;
    // the text is copied out once at the end.
    static thread_local std::vector<char16_t> scratch;
    const size_t worst = 2 * n + 2 * (n / static_cast<size_t>(kMaxRun) + 1);
    if (scratch.size() < worst) scratch.resize(worst);
    char16_t* w = scratch.data();
    const BlockId* p = blocks.data();
    size_t start = 0;
    auto endRun = [&](size_t end) {  // the run [start, end)
        // The test is strict, so a run of exactly kMaxRun stays one pair; 60000 equal blocks
        // become counts 55295 and 4705.
        for (; end - start > static_cast<size_t>(kMaxRun); start += kMaxRun) {
            *w++ = static_cast<char16_t>(kMaxRun);
            *w++ = static_cast<char16_t>(p[start]);
        }
        *w++ = static_cast<char16_t>(end - start);
        *w++ = static_cast<char16_t>(p[start]);
        start = end;
    };
    // Each block is compared with the one before it, so the scan starts at the second.
    size_t i = 1;
#if defined(__SSE2__)
    // Eight neighbours compared at once: a branch per run end instead of a
    // mispredicted one per block.
    for (; i + 8 <= n; i += 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
        unsigned changed = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(here, before))) & 0xFFFFu;
        while (changed) {
            // The byte mask has two bits per block, so halving the lowest set bit gives the lane:
            // bit 6 means the run ends at i + 3.
            endRun(i + (static_cast<unsigned>(__builtin_ctz(changed)) >> 1));
            changed &= changed - 1;  // both bits of the lane
            changed &= changed - 1;
        }
    }
#endif
    for (; i < n; ++i)
        if (p[i] != p[i - 1]) endRun(i);
    // The last run has no differing neighbour to end it.
    endRun(n);
    out.assign(scratch.data(), static_cast<size_t>(w - scratch.data()));
}

RleResult RleDecode(std::u16string_view data, std::span<BlockId> blocks) {
    RleResult r;
    const size_t n = blocks.size();
    size_t i = 0, p = 0;
    bool air = true;
    while (i < n) {
        if (p + 1 >= data.size()) {
            r.status = RleStatus::ReadPastEnd;
            break;
        }
        const size_t count = data[p];
        const BlockId id = data[p + 1];
        p += 2;
        if (id == kNotLoaded) {
            r.status = RleStatus::NotLoadedId;
            break;
        }
        // Comparing with the room left refuses the whole run instead of clipping it: with 10
        // blocks and i = 8, a count of 3 stops with filled at 8.
        if (count > n - i) {
            r.status = RleStatus::RunPastEnd;
            break;
        }
        air = air && id == kEmptyBlock;
        std::fill_n(blocks.begin() + static_cast<std::ptrdiff_t>(i), count, id);
        i += count;
    }
    r.filled = static_cast<int>(i);
    r.extraPairs = r.status == RleStatus::Ok && p < data.size();
    r.allAir = air && r.status == RleStatus::Ok;
    return r;
}

const char* RleCheck(std::u16string_view data, int64_t volume, size_t knownIds) {
    // An even length keeps data[p + 1] in bounds below.
    if (data.size() % 2 != 0) return "a count without its block id";
    int64_t filled = 0;
    for (size_t p = 0; p < data.size(); p += 2) {
        const char16_t count = data[p], id = data[p + 1];
        if (count == 0) return "a run of 0 blocks";
        if (id == kNotLoaded || id >= knownIds) return "unknown block id";
        filled += count;
        if (filled > volume) return "runs past the end of the chunk";
    }
    if (filled != volume) return "runs short of the chunk";
    return nullptr;
}

void RleRepair(std::u16string_view data, std::span<BlockId> blocks, size_t knownIds) {
    std::fill(blocks.begin(), blocks.end(), kEmptyBlock);
    size_t i = 0;
    for (size_t p = 0; p + 1 < data.size() && i < blocks.size(); p += 2) {
        const size_t count = std::min<size_t>(data[p], blocks.size() - i);
        const BlockId id = data[p + 1];
        if (id != kNotLoaded && id < knownIds)
            std::fill_n(blocks.begin() + static_cast<std::ptrdiff_t>(i), count, id);
        // Skipped ids still advance, so later runs keep their places.
        i += count;
    }
}

}  // namespace dravik
