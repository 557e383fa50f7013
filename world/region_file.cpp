/*
 * Converts a region's records between UTF-16 strings and one run of UTF-8 bytes. Encoding writes
 * the code units of each record with a separator between neighbours, so n records carry n - 1
 * separators. Decoding cuts the raw bytes at the separators first, then decodes each piece into
 * the slot of its position. IsStorableRecord has to pass before a record is encoded, because the
 * encoder itself checks nothing.
 */
#include "world/region_file.h"

namespace dravik {

namespace {

constexpr char kSeparator[] = "\xEF\xBF\xBF";

// Encodes one code unit alone and never joins surrogate pairs: 0xD7FF becomes ED 9F BF, while a
// surrogate would become three bytes that DecodeUtf8 rejects.
void AppendUtf8(std::string& out, char16_t u) {
    if (u < 0x80) {
        out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (u >> 6)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (u >> 12)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
}

// Strict UTF-8 of code points up to U+FFFF without surrogates. Stops at the
// first bad byte; false if there was one.
bool DecodeUtf8(std::string_view in, std::u16string& out) {
    out.clear();
    out.reserve(in.size());
    size_t i = 0;
    auto cont = [&](size_t k) { return k < in.size() && (static_cast<unsigned char>(in[k]) & 0xC0) == 0x80; };
    while (i < in.size()) {
        const unsigned char b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            out.push_back(b);
            i += 1;
        } else if (b >= 0xC2 && b < 0xE0 && cont(i + 1)) {
            out.push_back(static_cast<char16_t>(((b & 0x1F) << 6) | (in[i + 1] & 0x3F)));
            i += 2;
        } else if (b >= 0xE0 && b < 0xF0 && cont(i + 1) && cont(i + 2)) {
            const unsigned v = ((b & 0x0Fu) << 12) | ((in[i + 1] & 0x3Fu) << 6) | (in[i + 2] & 0x3Fu);
            // Rejects overlong forms, such as E0 80 80 for 0, and surrogates; the 0xC2 bound above
            // keeps out overlong two-byte forms.
            if (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF)) return false;
            out.push_back(static_cast<char16_t>(v));
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsStorableRecord(std::u16string_view record) {
    for (char16_t u : record)
        if (u == 0xFFFF || (u >= 0xD800 && u <= 0xDFFF)) return false;
    return true;
}

std::string EncodeRegion(const std::vector<std::u16string>& records) {
    size_t units = 0;
    for (const auto& r : records) units += r.size();
    std::string out;
    out.reserve(units * 2 + records.size() * 3);
    for (size_t i = 0; i < records.size(); ++i) {
        if (i) out += kSeparator;
        for (char16_t u : records[i]) AppendUtf8(out, u);
    }
    return out;
}

std::string EmptyRegionBytes() {
    std::string out;
    out.reserve((kRegionSlots - 1) * 3);
    // 999 separators, 2997 bytes, delimit 1000 empty pieces, so DecodeRegion counts a full region.
    for (int i = 0; i < kRegionSlots - 1; ++i) out += kSeparator;
    return out;
}

RegionDecode DecodeRegion(std::string_view bytes) {
    RegionDecode d;
    d.records.resize(kRegionSlots);
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        d.hadBom = true;
        bytes.remove_prefix(3);
    }
    size_t start = 0;
    for (;;) {
        const size_t sep = bytes.find(kSeparator, start);
        const std::string_view piece = bytes.substr(start, sep == std::string_view::npos ? sep : sep - start);
        // Pieces past slot 999 are not decoded but still counted, so recordsFound shows the
        // surplus.
        if (d.recordsFound < kRegionSlots && !DecodeUtf8(piece, d.records[static_cast<size_t>(d.recordsFound)]))
            d.badSlots.push_back(d.recordsFound);
        ++d.recordsFound;
        // The last piece ends with the bytes, not at a separator, so even empty input counts as
        // one record.
        if (sep == std::string_view::npos) break;
        start = sep + 3;
    }
    return d;
}

}  // namespace dravik
