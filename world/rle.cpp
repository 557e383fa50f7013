#include "world/rle.h"

#include <algorithm>

namespace dravik {

void RleEncode(std::span<const BlockId> blocks, std::u16string& out) {
    out.clear();
    const size_t n = blocks.size();
    size_t i = 0;
    while (i < n) {
        const BlockId id = blocks[i];
        size_t run = 1;
        while (i + run < n && blocks[i + run] == id && run < static_cast<size_t>(kMaxRun)) ++run;
        out.push_back(static_cast<char16_t>(run));
        out.push_back(static_cast<char16_t>(id));
        i += run;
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
