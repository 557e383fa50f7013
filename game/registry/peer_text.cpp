/*
 * Tests short texts and positions against length, character and range limits, and makes text
 * printable. The functions read only their arguments and keep no state, so they can be called in
 * any order, and refusal shows only in the result. Characters are tested byte by byte, which works
 * on UTF-8 because the bytes of a multi-byte character are all 0x80 or above.
 */
#include "game/registry/peer_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace dravik::peertext {

namespace {

// Characters, not bytes: a UTF-8 continuation byte does not count.
size_t CodepointCount(std::string_view text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool IsName(std::string_view text, bool allowEmpty) {
    if (text.empty()) return allowEmpty;
    if (CodepointCount(text) > kMaxName) return false;
    // A name may not hold '^', because IsRecordText counts that character as the separator between
    // fields.
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return c == '^' || IsControl(static_cast<unsigned char>(c)); });
}

bool IsGameKey(std::string_view text) {
    return CodepointCount(text) <= kMaxGameKey &&
           std::none_of(text.begin(), text.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); });
}

bool IsHexId(std::string_view text) {
    int groups = 0;
    size_t start = 0;
    for (;;) {
        const size_t dash = text.find('-', start);
        // When no dash is left, npos as the length takes the rest of the text. "1a-2B-3" gives
        // three groups and passes; "1a--3" fails on its empty group.
        const std::string_view group = text.substr(start, dash == std::string_view::npos ? dash : dash - start);
        if (group.empty() || group.size() > 8 || !std::all_of(group.begin(), group.end(), IsHex)) return false;
        ++groups;
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    return groups == 3;
}

bool IsPlayerId(std::string_view text) {
    return !text.empty() && text.size() <= 10 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int PlayerNumber(std::string_view text) {
    if (!IsPlayerId(text)) return -1;
    int64_t n = 0;
    for (char c : text) n = n * 10 + (c - '0');
    // Ten digits at most fit easily in 64 bits, so one range test after the loop is enough:
    // "2147483648" gives -1.
    return n > INT32_MAX ? -1 : static_cast<int>(n);
}

bool IsRecordText(std::string_view text) {
    return text.size() <= kMaxRecord && std::count(text.begin(), text.end(), '^') == kRecordFields - 1;
}

bool IsPosition(const glm::vec3& p) {
    // NaN needs the isfinite test, as comparing it with the limit is false.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(p[i]) || std::fabs(p[i]) > kMaxCoordinate) return false;
    return true;
}

std::string Printable(std::string_view text) {
    std::string out(text.substr(0, 64));
    for (char& c : out)
        if (IsControl(static_cast<unsigned char>(c))) c = '?';
    return out;
}

}  // namespace dravik::peertext
