/*
 * Checks names, keys, ids, records and positions by form and size, and makes text printable. Each
 * check only reads its argument and reports the result, so the caller decides what to do with a
 * refusal. Names are decoded code point by code point, while ids and records are tested byte by
 * byte.
 */
#include "registry/peer_text.h"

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

// The code point of well-formed UTF-8 at text[at], moving `at` past it; -1
// for a stray continuation byte, a sequence cut short, an overlong form, a
// surrogate or a value past U+10FFFF.
int32_t NextCodepoint(std::string_view text, size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) return lead;
    int extra = 0;
    int32_t cp = 0;
    if ((lead & 0xE0) == 0xC0) extra = 1, cp = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) extra = 2, cp = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) extra = 3, cp = lead & 0x07;
    else return -1;
    // On a bad or absent continuation byte, `at` stays on that position, not past it.
    for (int i = 0; i < extra; ++i, ++at) {
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (static_cast<unsigned char>(text[at]) & 0x3F);
    }
    // Smallest value that needs each number of extra bytes: C0 80 decodes to 0, below 0x80, so it
    // is refused as overlong.
    static constexpr int32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return -1;
    return cp;
}

// C0, DEL and the C1 range U+0080..U+009F.
bool IsControlCodepoint(int32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool IsName(std::string_view text, bool allowEmpty) {
    if (text.empty()) return allowEmpty;
    size_t count = 0;
    for (size_t at = 0; at < text.size(); ++count) {
        const int32_t cp = NextCodepoint(text, at);
        // The caret is refused because IsRecordText counts it as the field separator. The count is
        // tested before it grows, so exactly kMaxName characters pass and one more fails.
        if (cp < 0 || cp == '^' || IsControlCodepoint(cp) || count == kMaxName) return false;
    }
    return true;
}

bool IsGameKey(std::string_view text) {
    return CodepointCount(text) <= kMaxGameKey &&
           std::none_of(text.begin(), text.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); });
}

// Three groups of one to eight hex digits joined by dashes: "1a-2b-3c" passes, while "1a--3c" and
// "1a-2b-" fail on an empty group.
bool IsHexId(std::string_view text) {
    int groups = 0;
    size_t start = 0;
    for (;;) {
        const size_t dash = text.find('-', start);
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
    // Ten digits fit in 64 bits, so the range is tested after the loop: "2147483647" is returned,
    // "2147483648" gives -1 although IsPlayerId accepts it.
    int64_t n = 0;
    for (char c : text) n = n * 10 + (c - '0');
    return n > INT32_MAX ? -1 : static_cast<int>(n);
}

bool IsRecordText(std::string_view text) {
    return text.size() <= kMaxRecord && std::count(text.begin(), text.end(), '^') == kRecordFields - 1;
}

// NaN compares false with any limit, so the finite test must stay beside the range test.
bool IsPosition(const glm::vec3& p) {
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(p[i]) || std::fabs(p[i]) > kMaxCoordinate) return false;
    return true;
}

std::string Printable(std::string_view text) {
    // The limit of 64 counts bytes; those from 0x80 up are kept as they are.
    std::string out(text.substr(0, 64));
    for (char& c : out)
        if (IsControl(static_cast<unsigned char>(c))) c = '?';
    return out;
}

}  // namespace dravik::peertext
