#include "engine/storage/wal_check.h"

#include "engine/core/format.h"

#include <cstdint>

namespace dravik {

namespace {

constexpr size_t kHeader = 32;
constexpr size_t kFrameHeader = 24;
constexpr uint32_t kMagic = 0x377f0682;  // low bit: checksums over big-endian words
constexpr uint32_t kVersion = 3007000;

uint32_t Big32(std::string_view b, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

uint32_t Little32(std::string_view b, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

// The log's running checksum over a multiple of 8 bytes.
struct Checksum {
    bool bigEndian = false;
    uint32_t s0 = 0, s1 = 0;
    void Add(std::string_view b) {
        for (size_t i = 0; i + 8 <= b.size(); i += 8) {
            s0 += (bigEndian ? Big32(b, i) : Little32(b, i)) + s1;
            s1 += (bigEndian ? Big32(b, i + 4) : Little32(b, i + 4)) + s0;
        }
    }
};

}  // namespace

std::string WalDamage(std::string_view bytes) {
    if (bytes.empty()) return "";
    if (bytes.size() < kHeader) return Format("{} bytes, shorter than the log's header", bytes.size());
    const uint32_t magic = Big32(bytes, 0);
    if ((magic & ~1u) != kMagic || Big32(bytes, 4) != kVersion) return "the log's header is not one";
    uint32_t pageSize = Big32(bytes, 8);
    if (pageSize == 1) pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return "the log's page size is wrong";
    Checksum sum{(magic & 1u) != 0};
    sum.Add(bytes.substr(0, 24));
    if (sum.s0 != Big32(bytes, 24) || sum.s1 != Big32(bytes, 28)) return "the log's header checksum is wrong";
    const std::string_view salt = bytes.substr(16, 8);
    const size_t frame = kFrameHeader + pageSize;
    // Frames are read while each is sound and of this session; SQLite stops
    // at the first other one. Damage is a sound-looking frame of this session
    // after it: a write cut by a kill leaves nothing of its own session behind.
    size_t at = kHeader;
    for (; at + frame <= bytes.size(); at += frame) {
        const std::string_view head = bytes.substr(at, kFrameHeader);
        if (head.substr(8, 8) != salt || Big32(head, 0) == 0) break;
        Checksum next = sum;
        next.Add(head.substr(0, 8));
        next.Add(bytes.substr(at + kFrameHeader, pageSize));
        if (next.s0 != Big32(head, 16) || next.s1 != Big32(head, 20)) break;
        sum = next;
    }
    const size_t bad = (at - kHeader) / frame + 1;
    for (size_t later = at + frame; later + frame <= bytes.size(); later += frame)
        if (bytes.substr(later + 8, 8) == salt && Big32(bytes, later) != 0)
            return Format("frame {} of the log is damaged; the frames after it would be lost", bad);
    return "";
}

}  // namespace dravik
