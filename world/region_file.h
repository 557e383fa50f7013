// world/region_file.h
//
// The bytes of a region file: 1000 chunk data strings in slot order, split by
// U+FFFF, each code unit one UTF-8 character. Reading splits at the
// separator bytes before decoding, so one bad byte harms one record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dravik {

constexpr int kRegionSlots = 1000;

// A record a region file can hold: no U+FFFF (the separator) and no
// surrogate (UTF-8 cannot carry one alone).
bool IsStorableRecord(std::u16string_view record);

// Records must be storable; the caller checks.
std::string EncodeRegion(const std::vector<std::u16string>& records);
// A new region file: 1000 empty slots.
std::string EmptyRegionBytes();

struct RegionDecode {
    std::vector<std::u16string> records;  // always kRegionSlots entries
    int recordsFound = 0;                 // pieces between separators in the file
    bool hadBom = false;
    std::vector<int> badSlots;  // not valid UTF-8: only the part before the bad byte is kept
    bool Damaged() const { return hadBom || recordsFound != kRegionSlots || !badSlots.empty(); }
};
RegionDecode DecodeRegion(std::string_view bytes);

}  // namespace dravik
