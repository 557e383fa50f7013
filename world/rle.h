// world/rle.h
//
// The chunk data string: (count, block id) pairs of 16-bit code units over
// the voxel array in its own order. The same text goes into region files and
// over the network. Both directions touch no heap once `out` (and, packing,
// its scratch buffer) has grown to a chunk.
#pragma once

#include "world/index.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dravik {

// Longest run one pair carries. Counts must stay below the UTF-16 surrogates
// or a region file could not hold them, so chunks of more than 55295 blocks
// (side 39 and up) split long runs; smaller chunks never meet the limit.
constexpr int kMaxRun = 55295;

enum class RleStatus {
    Ok,
    RunPastEnd,   // a run reaches past the chunk's last block
    ReadPastEnd,  // the text ends before the chunk is full (or mid-pair)
    NotLoadedId,  // a pair names id 65535, which is never stored
};

struct RleResult {
    RleStatus status = RleStatus::Ok;
    int filled = 0;           // blocks written before any failure
    bool extraPairs = false;  // pairs after a full chunk (ignored)
    bool allAir = false;      // every pair read names id 0
};

void RleEncode(std::span<const BlockId> blocks, std::u16string& out);
// Stores runs into `blocks` from the start; on failure the blocks written so
// far stay and the rest keep their values.
RleResult RleDecode(std::u16string_view data, std::span<BlockId> blocks);

// Why a chunk data string is not one a peer takes whole, or nullptr when it
// is: every count at least 1, every id below `knownIds` and not 65535, the
// counts adding up to exactly `volume`. The host tests what it reads from
// disk with the same rule its clients test what it sends.
const char* RleCheck(std::u16string_view data, int64_t volume, size_t knownIds);
// Makes a string that failed RleCheck into a chunk: every block a pair
// names with a known id keeps it, everything else is air.
void RleRepair(std::u16string_view data, std::span<BlockId> blocks, size_t knownIds);

}  // namespace dravik
