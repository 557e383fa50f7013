/*
 * Converts floats to grid numbers without undefined casts, and turns Index values into text, back
 * again and into their neighbours. Writing and parsing mirror each other, so text made by AppendTo
 * reads back to the same Index.
 */
#include "world/index.h"

#include "engine/core/log.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace dravik {

namespace {

// Casting NaN or an out-of-range float to int is undefined, so those cases are settled before the
// cast.
int32_t ClampToInt(float v) {
    if (std::isnan(v)) return 0;
    // 2^31 is exact in float; anything at or past it is out of range.
    if (v >= 2147483648.f) return std::numeric_limits<int32_t>::max();
    // Strictly less, because -2^31 itself still fits.
    if (v < -2147483648.f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// The whole piece must be a number, so spaces and empty pieces fail.
bool ParsePiece(std::string_view piece, int32_t& out) {
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return false;
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), out);
    return ec == std::errc() && end == piece.data() + piece.size();
}

}  // namespace

int32_t TruncateToInt(float v) { return ClampToInt(std::trunc(v)); }

int32_t RoundHalfEvenToInt(float v) {
    // nearbyint follows the default rounding mode, which rounds halves to even.
    return ClampToInt(std::nearbyint(v));
}

std::string Index::ToString() const {
    std::string out;
    AppendTo(out);
    return out;
}

void Index::AppendTo(std::string& out) const {
    // Three numbers of at most 11 characters and two commas need 35, so to_chars can't run out of
    // room.
    char buf[40];
    char* p = buf;
    for (int32_t v : {x, y, z}) {
        if (p != buf) *p++ = ',';
        p = std::to_chars(p, buf + sizeof buf, v).ptr;
    }
    out.append(buf, p);
}

std::optional<Index> Index::GetAdjacentIndex(int direction) const {
    if (direction < 0 || direction >= kDirectionCount) return std::nullopt;
    const Index& s = kDirectionStep[direction];
    return Index(x + s.x, y + s.y, z + s.z);
}

// "4,-2,7,9" gives 4,-2,7, since the third piece ends at its comma; "1,2" fails for want of a
// second comma.
std::optional<Index> Index::Parse(std::string_view text) {
    int32_t v[3];
    for (int i = 0; i < 3; ++i) {
        const size_t comma = text.find(',');
        if (comma == std::string_view::npos && i < 2) return std::nullopt;
        if (!ParsePiece(text.substr(0, comma), v[i])) return std::nullopt;
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return Index(v[0], v[1], v[2]);
}

std::optional<Index> Index::FromString(std::string_view text) {
    auto parsed = Parse(text);
    if (!parsed) Log::Error("Kubrel: Index.FromString: Invalid format. String must be in \"x,y,z\" format.");
    return parsed;
}

}  // namespace dravik
