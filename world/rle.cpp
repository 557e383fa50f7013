#include "world/rle.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace dravik {

void RleEncode(std::span<const BlockId> blocks, std::u16string& out) {
    out.clear();
    const BlockId* p = blocks.data();
    const BlockId* const end = p + blocks.size();
    while (p < end) {
        const BlockId id = *p;
        const BlockId* const limit = p + std::min<std::ptrdiff_t>(end - p, kMaxRun);
        const BlockId* q = p + 1;
        // Four ids at a time while the run lasts; runs of air and dirt are long.
        const uint64_t four = id * 0x0001000100010001ull;
        for (uint64_t word; q + 4 <= limit; q += 4) {
            std::memcpy(&word, q, sizeof word);
            if (word != four) break;
        }
        while (q < limit && *q == id) ++q;
        out.push_back(static_cast<char16_t>(q - p));
        out.push_back(static_cast<char16_t>(id));
        p = q;
    }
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

}  // namespace dravik
