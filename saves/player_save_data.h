// saves/player_save_data.h
//
// The records of the save store and their text forms: one character's state
// in one world (PlayerSaveData, sent between peers as eleven "^"-joined
// fields), one roster entry (CharacterSaveData), and the checks every text
// from a user or a peer passes before it reaches a key or a record.
#pragma once

#include <glm/vec3.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace dravik {

struct PlayerSaveData {
    std::string UID;
    std::string ItemData;   // inventory text
    std::string EquipData;  // attachment text
    int FPSItemIndex = 0;   // the held slot
    std::string PlayerName;
    std::string CharacterKey;
    std::string Position;   // "x,y,z", shortest round-trip floats
    std::string LevelName;
    int Food = 0;
    int Water = 0;
    int Health = 0;
};

struct CharacterSaveData {
    std::string PlayerName;
    std::string CharacterKey;
    int CharacterIndex = 0;  // appearance preset
};

struct CreateResult {
    bool IsSuccess = false;
    std::string CharacterKey;
};

inline constexpr int kRecordFields = 11;
inline constexpr size_t kMaxRecordText = 16 * 1024;  // bytes
inline constexpr size_t kMaxNameLength = 24;          // characters

// UID ^ PlayerName ^ ItemData ^ EquipData ^ FPSItemIndex ^ Position ^
// LevelName ^ Food ^ Water ^ Health ^ CharacterKey: the order both ends use.
std::string PlayerSaveDataText(const PlayerSaveData& record);
// Nothing unless the text has exactly eleven fields and fits the cap; a
// number that does not parse reads as 0.
std::optional<PlayerSaveData> GetSaveDataFromText(std::string_view text);
// A record whose text would read back as the same eleven fields.
bool HasSoundFields(const PlayerSaveData& record);

// S = uid + "_" + level + "_" + key + "_" + name: the suffix of a record's keys.
std::string RecordKey(std::string_view uid, std::string_view level, std::string_view characterKey,
                      std::string_view name);

// "x,y,z" with the shortest text that reads back as the same float, "." in
// every locale; and the reverse, where a part that does not parse is 0.
std::string PositionText(const glm::vec3& p);
// False when there are fewer than three parts.
bool ParsePosition(std::string_view text, glm::vec3& out);
// Empty, or three finite parts within +-1e6 (what a peer may send).
bool IsPlausiblePosition(std::string_view text);

// 1-24 characters, no "^" and no control characters (UTF-8 counted by code point).
bool IsValidCharacterName(std::string_view name);
// Three upper-case hexadecimal groups of 1-8 digits joined by "-".
bool IsUniqueIdText(std::string_view id);

}  // namespace dravik
