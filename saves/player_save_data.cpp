#include "saves/player_save_data.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace dravik {

namespace {

constexpr char kSeparator = '^';
constexpr float kMaxCoordinate = 1e6f;  // metres; beyond any world we generate

int ParseInt(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

bool ParseFloat(std::string_view text, float& out) {
    out = 0.f;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // "nan" and "inf" parse, but no character may stand there.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(out)) {
        out = 0.f;
        return false;
    }
    return true;
}

void AppendFloat(std::string& out, float v) {
    std::array<char, 32> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    out.append(buf.data(), ec == std::errc() ? end : buf.data());
}

// Splits on one character, keeping empty parts ("a,,b" is three parts).
template <size_t N>
size_t Split(std::string_view text, char separator, std::array<std::string_view, N>& parts) {
    size_t count = 0;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        const std::string_view part = text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        if (count < N) parts[count] = part;
        ++count;
        if (at == std::string_view::npos) return count;
        start = at + 1;
    }
}

bool IsHexGroup(std::string_view g) {
    if (g.empty() || g.size() > 8) return false;
    for (char c : g)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// Next code point of well-formed UTF-8, or -1 (overlong, surrogate, truncated).
int32_t NextCodePoint(std::string_view s, size_t& i) {
    const auto b0 = static_cast<uint8_t>(s[i]);
    int extra = b0 < 0x80 ? 0 : (b0 >> 5) == 0x6 ? 1 : (b0 >> 4) == 0xE ? 2 : (b0 >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || i + extra >= s.size()) return -1;
    int32_t cp = extra == 0 ? b0 : b0 & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<uint8_t>(s[i + k]);
        if ((b >> 6) != 0x2) return -1;
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr int32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    i += extra + 1;
    return cp;
}

}  // namespace

std::string PlayerSaveDataText(const PlayerSaveData& r) {
    std::string out;
    out.reserve(r.UID.size() + r.PlayerName.size() + r.ItemData.size() + r.EquipData.size() + r.Position.size() +
                r.LevelName.size() + r.CharacterKey.size() + 48);
    const auto field = [&](std::string_view text) {
        out += text;
        out += kSeparator;
    };
    field(r.UID);
    field(r.PlayerName);
    field(r.ItemData);
    field(r.EquipData);
    field(std::to_string(r.FPSItemIndex));
    field(r.Position);
    field(r.LevelName);
    field(std::to_string(r.Food));
    field(std::to_string(r.Water));
    field(std::to_string(r.Health));
    out += r.CharacterKey;
    return out;
}

std::optional<PlayerSaveData> GetSaveDataFromText(std::string_view text) {
    if (text.size() > kMaxRecordText) return std::nullopt;
    std::array<std::string_view, kRecordFields> f;
    // Fields are taken by position, so any other count is another record's shape.
    if (Split(text, kSeparator, f) != kRecordFields) return std::nullopt;
    PlayerSaveData r;
    r.UID = f[0];
    r.PlayerName = f[1];
    r.ItemData = f[2];
    r.EquipData = f[3];
    r.FPSItemIndex = ParseInt(f[4]);
    r.Position = f[5];
    r.LevelName = f[6];
    r.Food = ParseInt(f[7]);
    r.Water = ParseInt(f[8]);
    r.Health = ParseInt(f[9]);
    r.CharacterKey = f[10];
    return r;
}

bool HasSoundFields(const PlayerSaveData& r) {
    for (const std::string* s : {&r.UID, &r.PlayerName, &r.ItemData, &r.EquipData, &r.Position, &r.LevelName,
                                 &r.CharacterKey})
        if (s->find(kSeparator) != std::string::npos) return false;
    return true;
}

std::string RecordKey(std::string_view uid, std::string_view level, std::string_view characterKey,
                      std::string_view name) {
    std::string s;
    s.reserve(uid.size() + level.size() + characterKey.size() + name.size() + 3);
    s.append(uid).append("_").append(level).append("_").append(characterKey).append("_").append(name);
    return s;
}

std::string PositionText(const glm::vec3& p) {
    std::string out;
    AppendFloat(out, p.x);
    out += ',';
    AppendFloat(out, p.y);
    out += ',';
    AppendFloat(out, p.z);
    return out;
}

bool ParsePosition(std::string_view text, glm::vec3& out) {
    std::array<std::string_view, 3> parts;
    if (Split(text, ',', parts) < 3) return false;
    for (int i = 0; i < 3; ++i) ParseFloat(parts[i], out[i]);
    return true;
}

bool IsPlausiblePosition(std::string_view text) {
    if (text.empty()) return true;
    std::array<std::string_view, 3> parts;
    if (Split(text, ',', parts) != 3) return false;
    for (const auto part : parts) {
        float v = 0.f;
        if (!ParseFloat(part, v) || !std::isfinite(v) || std::fabs(v) > kMaxCoordinate) return false;
    }
    return true;
}

bool IsValidCharacterName(std::string_view name) {
    size_t count = 0;
    for (size_t i = 0; i < name.size();) {
        const int32_t cp = NextCodePoint(name, i);
        if (cp < 0 || cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == kSeparator) return false;
        ++count;
    }
    return count >= 1 && count <= kMaxNameLength;
}

bool IsUniqueIdText(std::string_view id) {
    std::array<std::string_view, 3> g;
    return Split(id, '-', g) == 3 && IsHexGroup(g[0]) && IsHexGroup(g[1]) && IsHexGroup(g[2]);
}

}  // namespace dravik
