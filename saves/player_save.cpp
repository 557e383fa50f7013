/*
 * Keeps two kinds of saves in the player preferences: the roster of characters, each with a name
 * and a preset under a drawn key, and play records, each filed by user, level, character key and
 * name. A machine that is not a client reads and writes play records itself; a client sends its
 * record to the host as text and asks for it back by key. When the host spawns a character,
 * InstantiateCharacter notes its record key in spawnedKeys, and later saves and loads from that
 * player are held against the note until the player disconnects. The character itself is reached
 * only through the SaveLinks hooks, which read and apply a SavedCharacterState.
 */
#include "saves/player_save.h"

#include "engine/core/game_object.h"
#include "engine/core/level.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "engine/storage/player_prefs.h"
#include "registry/peer_text.h"
#include "saves/save_links.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

namespace dravik {

// Saving and loading may be called by any client and run on the host; a record coming back is
// accepted from the server alone. Both calls that carry a record are capped at kMaxRecord, the
// limit for a record text, while a load request carries just a key.
DRAVIK_METHODS(PlayerSave,
    Rpc(&PlayerSave::SaveToServer, Sender::AnyClient, RunsOn::Server, ArgCaps{.maxString = peertext::kMaxRecord}),
    Rpc(&PlayerSave::RequestLoadFromServer, Sender::AnyClient, RunsOn::Server, ArgCaps{.maxString = 512}),
    Rpc(&PlayerSave::ReceiveFromServer, Sender::Server, ArgCaps{.maxString = peertext::kMaxRecord}),
    Msg(&PlayerSave::OnPlayerDisconnected));

namespace {

// PLAYERS has a comma after each id and CHARACTERS one before each key; SplitKeys reads both.
constexpr const char* kPlayersKey = "PLAYERS";
constexpr const char* kCharactersKey = "CHARACTERS";

// A whole number, wrapped into 32 bits: the id's groups stay 1-8 digits
// however long the program runs or whatever the clock says.
uint32_t Wrap32(double v) {
    // Converting an infinity or a NaN to an integer is undefined, so these become 0.
    if (!std::isfinite(v)) return 0;
    double r = std::fmod(std::nearbyint(v), 4294967296.0);  // nearest, ties to even
    // fmod keeps the sign of its first argument: -1 stays -1 and becomes 4294967295 here, while
    // 4294967296 has already wrapped to 0.
    if (r < 0) r += 4294967296.0;
    return static_cast<uint32_t>(r);
}

// Upper case without leading zeros: 255 gives "FF", 0 gives "0", and 32 bits need at most 8
// digits.
std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", v);
    return buf;
}

// A character as the hook reads it; false when there is no hook or no character.
bool Read(const Component* character, SavedCharacterState& out) {
    return character && SaveLinks::ReadCharacter && SaveLinks::ReadCharacter(*character, out);
}

// Empty pieces are dropped, so ",A,,B" gives A and B. The keys are views into the text: callers
// keep the preference string in a local variable while they walk the result.
std::vector<std::string_view> SplitKeys(std::string_view text) {
    std::vector<std::string_view> keys;
    size_t start = 0;
    while (start <= text.size()) {
        // With no comma left, find returns npos and the minimum turns that into the end of the
        // text, so the last piece is taken too.
        const size_t at = std::min(text.find(',', start), text.size());
        if (at > start) keys.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return keys;
}

}  // namespace

PlayerSave* PlayerSave::Current() { return Scene::FindObjectOfType<PlayerSave>(); }

void PlayerSave::Start() {
    networkViewer = gameObject()->GetComponent<NetworkView>();
    const GameIdentity game = SaveLinks::Identity();
    if (!game) return;
    // An id the game already has wins, then the stored one; a new one is drawn and stored only
    // when both are empty. Records are filed under this id, so it must stay the same between runs.
    if (game.UserID->empty()) {
        Log::Info("UID is not assigned");
        *game.UserID = PlayerPrefs::GetString("UID");
        if (game.UserID->empty()) {
            *game.UserID = GetUniqueID();
            PlayerPrefs::SetString("UID", *game.UserID);
        }
    }
    Log::Info("UID is {}", *game.UserID);
}

// Does nothing without a game identity or a readable character.
void PlayerSave::SavePlayer(Component* character) {
    const GameIdentity game = SaveLinks::Identity();
    SavedCharacterState state;
    if (!game || !Read(character, state)) return;
    // Runs on a client too, which puts the id into that machine's own list.
    PlayersRegister(*game.UserID);
    PlayerSaveData record;
    record.UID = *game.UserID;
    record.PlayerName = *game.UserName;
    // Taken from the character being saved, not from the game's current selection.
    record.CharacterKey = state.CharacterKey;
    // Parts the character does not have keep the defaults of PlayerSaveData.
    if (state.HasInventory) {
        record.ItemData = state.ItemData;
        record.EquipData = state.EquipData;
        record.FPSItemIndex = state.FPSItemIndex;
    }
    record.Position = PositionText(state.Position);
    record.LevelName = Level::loadedLevelName();
    record.Health = state.HP;
    if (state.HasVitalNeeds) {
        record.Food = state.Hungry;
        record.Water = state.Water;
    }
    if (!Network::isClient()) {
        WriteData(record);
    } else if (networkViewer) {
        // "^" separates the fields in the text, so a field holding one would be read as two and
        // the count would no longer be 11. WriteData makes the same check for direct writes.
        if (!HasSoundFields(record)) {
            Log::Warning("PlayerSave: not sending the record of '{}': a field holds \"^\"", record.PlayerName);
            return;
        }
        networkViewer->RPC("SaveToServer", RpcTarget::Server, PlayerSaveDataText(record));
    }
}

// Loads the record under hasKey into a freshly spawned character. A server also notes the key for
// that player and sends the record to the others; offline, the work ends once the record is
// applied.
void PlayerSave::InstantiateCharacter(Component* character, const std::string& hasKey) {
    Log::Info("Instantiat Character save : {}", hasKey);
    if (!character || Network::isClient()) return;
    const PlayerSaveData record = ReadData(hasKey);
    ApplyPlayerData(record, character);
    if (!Network::isServer()) return;
    SavedCharacterState state;
    if (Read(character, state)) {
        int32_t player = -1;
        const auto [end, ec] = std::from_chars(state.ID.data(), state.ID.data() + state.ID.size(), player);
        // The id must be a whole number from 0 up: "12" is noted, while "", "-1" and "12x" are
        // not. Without a note, SpawnedWith refuses the player's saves and loads.
        if (ec == std::errc() && end == state.ID.data() + state.ID.size() && player >= 0)
            spawnedKeys[player] = {hasKey, Ref<Component>(character)};
    }
    if (auto* view = character->gameObject()->GetComponent<NetworkView>()) {
        // The user id is the key of that player's saves: it stays on the host.
        PlayerSaveData shared = record;
        shared.UID.clear();
        view->RPC("ApplyData", RpcTarget::Others, PlayerSaveDataText(shared));
    }
}

void PlayerSave::LoadPlayer(Component* character) {
    // Set before anything can return: the host's answer comes in a later call, ReceiveFromServer,
    // which applies it to this character.
    MainCharacter = character;
    const GameIdentity game = SaveLinks::Identity();
    SavedCharacterState state;
    if (!game || !Read(character, state)) return;
    // The host compares this key as a whole with the one noted at spawning and refuses the request
    // if they differ.
    const std::string hasKey = RecordKey(*game.UserID, Level::loadedLevelName(), state.CharacterKey, *game.UserName);
    if (!Network::isClient())
        ApplyPlayerData(ReadData(hasKey), character);
    else if (networkViewer)
        networkViewer->RPC("RequestLoadFromServer", RpcTarget::Server, hasKey);
}

// Starts from the character's present state, overwrites what the record covers and hands the whole
// back in one call; how tells the hook whether to set the inventory, equip a slot or move the
// character.
void PlayerSave::ApplyPlayerData(const PlayerSaveData& record, Component* character) {
    SavedCharacterState state;
    if (!SaveLinks::ApplyCharacter || !Read(character, state)) return;
    CharacterApply how;
    if (state.HasInventory) {
        how.SetInventory = true;
        state.ItemData = record.ItemData;
        state.EquipData = record.EquipData;
        // With 4 slots, 0 to 3 are passed on; other values leave EquipSlot at its default.
        if (record.FPSItemIndex >= 0 && record.FPSItemIndex < state.SlotCount) how.EquipSlot = record.FPSItemIndex;
    }
    glm::vec3 position;
    // A position that does not parse leaves the character where it stands.
    if (ParsePosition(record.Position, position)) {
        state.Position = position;
        how.Move = true;
    }
    state.HP = record.Health;
    if (state.HasVitalNeeds) {
        state.Hungry = record.Food;
        state.Water = record.Water;
    }
    // Nothing stored (a new user, a new level, a blanked record): a full character.
    if (record.Health <= 0 && record.Food <= 0 && record.Water <= 0) {
        // All three values must be 0 or less to get here: a record with Health 0 and Food 20 is
        // applied as it is.
        state.HP = state.HPmax;
        if (state.HasVitalNeeds) {
            state.Hungry = state.HungryMax;
            state.Water = state.WaterMax;
        }
    }
    SaveLinks::ApplyCharacter(*character, state, how);
}

// When MainCharacter gives null, Read fails in the call below and nothing is applied.
void PlayerSave::ApplyPlayerData(const PlayerSaveData& record) { ApplyPlayerData(record, MainCharacter.get()); }

void PlayerSave::ReceiveDataAndApply(const std::string& dataText, Component* character) {
    const auto record = GetSaveDataFromText(dataText);
    if (!record) {
        Log::Warning("PlayerSave: ignored a record text that is not {} fields within {} bytes", peertext::kRecordFields,
                     peertext::kMaxRecord);
        return;
    }
    ApplyPlayerData(*record, character);
}

void PlayerSave::DeleteSave() {
    const GameIdentity game = SaveLinks::Identity();
    if (game) DeleteSave(*game.UserID, *game.CharacterKey, *game.UserName);
}

// Overwrites the record with a blank one instead of deleting its entries; ApplyPlayerData answers
// a blank record with a full character. The write goes to the record of the level loaded now.
void PlayerSave::DeleteSave(const std::string& userID, const std::string& characterKey, const std::string& userName) {
    if (userID.empty()) return;
    PlayersRegister(userID);
    PlayerSaveData blank;
    blank.UID = userID;
    blank.PlayerName = userName;
    blank.CharacterKey = characterKey;
    if (!Network::isClient())
        WriteData(blank);
    else if (networkViewer && HasSoundFields(blank))
        networkViewer->RPC("SaveToServer", RpcTarget::Server, PlayerSaveDataText(blank));
}

bool PlayerSave::WriteData(const PlayerSaveData& r) {
    if (!HasSoundFields(r)) {
        Log::Warning("PlayerSave: not storing the record of '{}': a field holds \"^\"", r.PlayerName);
        return false;
    }
    // The level in the key is the one loaded on this machine; r.LevelName is stored but does not
    // choose the record.
    const std::string s = RecordKey(r.UID, Level::loadedLevelName(), r.CharacterKey, r.PlayerName);
    // A host takes every client's record every few seconds: the disk's sync
    // is the writer thread's wait, never the frame's.
    PlayerPrefs::Deferred whole;
    // Some prefixes end in "_" and others do not. ReadData must spell each one the same way, and a
    // changed prefix would lose the saves already on disk.
    PlayerPrefs::SetString("PLAYER_" + s, r.UID);
    PlayerPrefs::SetString("NAME_" + s, r.PlayerName);
    PlayerPrefs::SetString("CHARACTERKEY_" + s, r.CharacterKey);
    PlayerPrefs::SetString("ITEM_" + s, r.ItemData);
    PlayerPrefs::SetString("EQUIP_" + s, r.EquipData);
    PlayerPrefs::SetInt("FPSINDEX" + s, r.FPSItemIndex);
    PlayerPrefs::SetString("POS" + s, r.Position);
    PlayerPrefs::SetString("LEVELNAME" + s, r.LevelName);
    PlayerPrefs::SetInt("FOOD" + s, r.Food);
    PlayerPrefs::SetInt("WATER" + s, r.Water);
    PlayerPrefs::SetInt("HEALTH" + s, r.Health);
    return true;
}

// Does not report a key that was never written: the fields are then whatever PlayerPrefs gives for
// a missing entry.
PlayerSaveData PlayerSave::ReadData(std::string_view hasKey) {
    const std::string s(hasKey);
    PlayerSaveData r;
    r.UID = PlayerPrefs::GetString("PLAYER_" + s);
    r.PlayerName = PlayerPrefs::GetString("NAME_" + s);
    r.CharacterKey = PlayerPrefs::GetString("CHARACTERKEY_" + s);
    r.ItemData = PlayerPrefs::GetString("ITEM_" + s);
    r.EquipData = PlayerPrefs::GetString("EQUIP_" + s);
    r.FPSItemIndex = PlayerPrefs::GetInt("FPSINDEX" + s);
    r.Position = PlayerPrefs::GetString("POS" + s);
    r.LevelName = PlayerPrefs::GetString("LEVELNAME" + s);
    r.Food = PlayerPrefs::GetInt("FOOD" + s);
    r.Water = PlayerPrefs::GetInt("WATER" + s);
    r.Health = PlayerPrefs::GetInt("HEALTH" + s);
    return r;
}

// True only when the id was added; an id already listed leaves the store untouched.
bool PlayerSave::PlayersRegister(std::string_view uid) {
    // An empty id would add a bare "," on every save.
    if (uid.empty()) return false;
    const std::string players = PlayerPrefs::GetString(kPlayersKey);
    for (const std::string_view entry : SplitKeys(players))
        if (entry == uid) return false;
    // The new id goes at the end with its own comma: "A," becomes "A,B,".
    PlayerPrefs::SetString(kPlayersKey, players + std::string(uid) + ",");
    return true;
}

// Three groups: seconds, microseconds of running time, and a random number below 1000000000, which
// fits 8 digits. For 28801, 1.5 and 255 the result is "1-16E360-FF", since 28801 - 28800 is 1 and
// 1500000 is 16E360.
std::string PlayerSave::UniqueIdFrom(double unixSeconds, double runningSeconds, uint32_t random) {
    constexpr double kEpochOffset = 8 * 3600;  // the id counts from 1970-01-01 08:00:00 UTC
    return Hex(Wrap32(unixSeconds - kEpochOffset)) + "-" + Hex(Wrap32(runningSeconds * 1e6)) + "-" +
           Hex(random % 1000000000u);
}

std::string PlayerSave::GetUniqueID() {
    // Not the game's shared generator: that one is seeded for repeatable
    // worlds, and two devices must not draw the same id.
    static std::mt19937 engine{std::random_device{}()};
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const auto random = std::uniform_int_distribution<uint32_t>(0, 999999999u)(engine);
    return UniqueIdFrom(now, Time::realtimeSinceStartup(), random);
}

CreateResult PlayerSave::CreateCharacter(const CharacterSaveData& character) {
    // The key is drawn before the name is checked, so a refused result carries one too: callers
    // must go by IsSuccess.
    CreateResult result{false, GetUniqueID()};
    if (!peertext::IsName(character.PlayerName, false)) {
        Log::Warning("PlayerSave: refused to create a character named '{}': names are 1-{} characters, no \"^\" and "
                     "no control characters", character.PlayerName, peertext::kMaxName);
        return result;
    }
    PlayerPrefs::Transaction whole;
    const std::string characters = PlayerPrefs::GetString(kCharactersKey);
    CharacterSaveData entry = character;
    // A key the caller passed in is replaced by the drawn one.
    entry.CharacterKey = result.CharacterKey;
    // The entry is written first and listed only if its key was unused, so a clash leaves the
    // roster as it was.
    if (SaveCharacter(entry)) {
        PlayerPrefs::SetString(kCharactersKey, characters + "," + result.CharacterKey);
        result.IsSuccess = true;
    }
    return result;
}

bool PlayerSave::SaveCharacter(const CharacterSaveData& character) {
    const std::string nameKey = "CHARACTER_" + character.CharacterKey;
    // An existing key is refused, never overwritten, which would turn another character into this
    // one.
    if (PlayerPrefs::HasKey(nameKey)) return false;
    // Opened inside the transaction of CreateCharacter when called from there.
    PlayerPrefs::Transaction whole;
    PlayerPrefs::SetString(nameKey, character.PlayerName);
    PlayerPrefs::SetInt("CharacterIndex_" + character.CharacterKey, character.CharacterIndex);
    return true;
}

void PlayerSave::RemoveCharacter(const CharacterSaveData& character) {
    PlayerPrefs::Transaction whole;
    std::string kept;
    const std::string roster = PlayerPrefs::GetString(kCharactersKey);
    // Builds the list again without the key: ",A,B,C" without B becomes ",A,C". A key that is not
    // listed leaves the same entries.
    for (const std::string_view key : SplitKeys(roster))
        if (key != character.CharacterKey) kept.append(",").append(key);
    PlayerPrefs::SetString(kCharactersKey, kept);
    PlayerPrefs::DeleteKey("CHARACTER_" + character.CharacterKey);
    PlayerPrefs::DeleteKey("CharacterIndex_" + character.CharacterKey);
    const GameIdentity game = SaveLinks::Identity();
    // The play record goes as well, under the removed character's key and name, which need not be
    // those of the selected one.
    if (game) DeleteSave(*game.UserID, character.CharacterKey, character.PlayerName);
}

CharacterSaveData PlayerSave::LoadCharacter(std::string_view key) {
    const std::string k(key);
    // The default entry has no name, and LoadAllCharacters leaves such entries out.
    if (!PlayerPrefs::HasKey("CHARACTER_" + k)) return {};
    return {PlayerPrefs::GetString("CHARACTER_" + k), k, PlayerPrefs::GetInt("CharacterIndex_" + k)};
}

// The order is that of creation, and both menus store a position in this result. A listed key
// whose entry is missing is skipped and takes up no position.
std::vector<CharacterSaveData> PlayerSave::LoadAllCharacters() {
    std::vector<CharacterSaveData> roster;
    const std::string keys = PlayerPrefs::GetString(kCharactersKey);
    for (const std::string_view key : SplitKeys(keys)) {
        CharacterSaveData entry = LoadCharacter(key);
        if (!entry.PlayerName.empty()) roster.push_back(std::move(entry));
    }
    return roster;
}

// A player without a note and a player with another key are refused alike, with one line in the
// log.
bool PlayerSave::SpawnedWith(NetworkPlayer sender, std::string_view key, const char* call, const char* field) const {
    const auto it = spawnedKeys.find(sender.id);
    if (it != spawnedKeys.end() && it->second.key == key) return true;
    Log::Warning("PlayerSave: refused {} from player {}: {} is not the one its character was spawned with", call,
                 sender.id, field);
    return false;
}

// Checks the form of the text first, then its fields, then whether the record belongs to the
// sender. A refusal logs its reason and returns before anything is written.
bool PlayerSave::SaveToServer(std::string dataText, NetworkMessageInfo info) {
    const auto record = GetSaveDataFromText(dataText);
    const auto refuse = [&](const char* field, std::string_view why) {
        Log::Warning("PlayerSave: refused SaveToServer from player {}: {} {}", info.sender.id, field, why);
        return false;
    };
    if (!record) return refuse("record text", "is not 11 fields within 16 KiB");
    if (!peertext::IsName(record->PlayerName, false)) return refuse("PlayerName", "is not a valid name");
    if (record->FPSItemIndex < 0) return refuse("FPSItemIndex", "is negative");
    if (!IsPlausiblePosition(record->Position)) return refuse("Position", "is not three finite numbers within 1e6");
    // Built with the host's own level, not the LevelName the client sent, and then compared with
    // the key noted at spawning, so a player can write only the record its character was spawned
    // with.
    const std::string s = RecordKey(record->UID, Level::loadedLevelName(), record->CharacterKey, record->PlayerName);
    if (!SpawnedWith(info.sender, s, "SaveToServer", "the record's user, level, key and name")) return false;
    // A dead character's record was blanked when it died; a save still on
    // its way (or a forged one) must not bring it back.
    const Component* character = spawnedKeys.at(info.sender.id).character.get();
    // The lookup above cannot throw, as SpawnedWith has just found the entry. The second test
    // covers the time between the request to destroy the character and its end.
    if (!character || character->IsDestroyPending()) return refuse("the character", "it was spawned with is gone");
    return WriteData(*record);
}

bool PlayerSave::RequestLoadFromServer(std::string hasKey, NetworkMessageInfo info) {
    if (!SpawnedWith(info.sender, hasKey, "RequestLoadFromServer", "the key")) return false;
    // Goes to the sender alone and keeps the user id, which InstantiateCharacter blanks before it
    // sends a record to the others.
    if (networkViewer) networkViewer->RPC("ReceiveFromServer", info.sender, PlayerSaveDataText(ReadData(hasKey)));
    return true;
}

// A text that does not parse is dropped with a warning, and the character keeps its state.
void PlayerSave::ReceiveFromServer(std::string dataText) { ReceiveDataAndApply(dataText, MainCharacter.get()); }

// Without this, a later player given the same id would inherit the old key and could reach that
// record.
void PlayerSave::OnPlayerDisconnected(NetworkPlayer player) { spawnedKeys.erase(player.id); }

}  // namespace dravik
