// saves/player_save_data.h
//
// The records of the save store and their text forms: one character's state
// in one world (PlayerSaveData, sent between peers as eleven "^"-joined
// fields) and one roster entry (CharacterSaveData). The caps on texts from
// peers (names, ids, record size) are the game's one set, in
// registry/peer_text.h.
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
// Empty, or exactly three numbers a peer may send as a position.
bool IsPlausiblePosition(std::string_view text);

}  // namespace dravik
