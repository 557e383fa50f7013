/*
 * Turns a player's save record into one line of text and back, builds the key a record is stored
 * under, and reads and writes positions. Writing joins the fields with a separator and escapes
 * nothing, so a record has to pass HasSoundFields first or its text would split into other fields.
 * Reading checks the shape of the whole text, then takes the parts by position, so the writer and
 * the reader must change together. Positions have a lenient reader, which puts 0 for a bad part,
 * and a strict check, which turns the whole text down.
 */
#include "saves/player_save_data.h"

#include "registry/peer_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace dravik {

namespace {

constexpr char kSeparator = '^';

// The whole part has to be a number that fits an int: "12" gives 12, while "12a", "+5", an empty
// part and an overflowing one give 0.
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
        // from_chars has already stored 1.5 when "1.5x" fails on its tail, so the value is cleared
        // again; ParsePosition ignores the result and relies on this 0.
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
        // Parts past N are dropped but still counted, so a caller can tell "1,2,3,4" (4) from
        // "1,2,3" (3). Empty text counts as one empty part. The parts are views into the text and
        // must not outlive it.
        if (count < N) parts[count] = part;
        ++count;
        if (at == std::string_view::npos) return count;
        start = at + 1;
    }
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
    // The last field takes no separator: ten of them make eleven fields, and one more would read
    // back as a twelfth, empty field.
    out += r.CharacterKey;
    return out;
}

std::optional<PlayerSaveData> GetSaveDataFromText(std::string_view text) {
    // Fields are taken by position, so any other count is another record's shape.
    if (!peertext::IsRecordText(text)) return std::nullopt;
    std::array<std::string_view, peertext::kRecordFields> f;
    Split(text, kSeparator, f);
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
    // Only the strings are searched, since the text of an int can't hold the separator.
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
    // A fourth part is ignored here, and out is left untouched on false. "1,x,3" still succeeds,
    // as (1, 0, 3).
    if (Split(text, ',', parts) < 3) return false;
    for (int i = 0; i < 3; ++i) ParseFloat(parts[i], out[i]);
    return true;
}

bool IsPlausiblePosition(std::string_view text) {
    if (text.empty()) return true;
    std::array<std::string_view, 3> parts;
    if (Split(text, ',', parts) != 3) return false;
    glm::vec3 p{0.f};
    for (int i = 0; i < 3; ++i)
        if (!ParseFloat(parts[i], p[i])) return false;
    return peertext::IsPosition(p);
}

}  // namespace dravik
