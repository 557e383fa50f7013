// saves/player_save.h
//
// The save store: the local roster of characters and one record per user,
// level, character and name, kept in the preference store under fixed keys.
// On a networked host it also keeps every client's record: clients send
// their records as text and ask for them when they spawn, and the host
// accepts only the record of the character it spawned for that client,
// and only while that character lives.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/net/net_codec.h"
#include "engine/net/network_player.h"
#include "saves/player_save_data.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

class NetworkView;

class PlayerSave : public Component {
    DRAVIK_COMPONENT(PlayerSave, Component)
public:
    Ref<Component> MainCharacter;            // the character last passed to LoadPlayer
    Ref<NetworkView> networkViewer;

    void Start() override;
    // The scene's one save store, or null.
    static PlayerSave* Current();

    // Characters (the character library's CharacterSystem).
    void SavePlayer(Component* character);
    void InstantiateCharacter(Component* character, const std::string& hasKey);
    void LoadPlayer(Component* character);
    void ApplyPlayerData(const PlayerSaveData& record, Component* character);
    void ApplyPlayerData(const PlayerSaveData& record);
    void ReceiveDataAndApply(const std::string& dataText, Component* character);

    // Records.
    void DeleteSave();
    void DeleteSave(const std::string& userID, const std::string& characterKey, const std::string& userName);
    // False (logged) for a record whose text would not read back whole. The
    // record is written whole off the frame (PlayerPrefs::Deferred).
    static bool WriteData(const PlayerSaveData& record);
    static PlayerSaveData ReadData(std::string_view hasKey);
    static bool PlayersRegister(std::string_view uid);
    static std::string GetUniqueID();
    // The id for given clocks: seconds since the Unix epoch and running time.
    static std::string UniqueIdFrom(double unixSeconds, double runningSeconds, uint32_t random);

    // The roster.
    static CreateResult CreateCharacter(const CharacterSaveData& character);
    static bool SaveCharacter(const CharacterSaveData& character);
    void RemoveCharacter(const CharacterSaveData& character);
    static CharacterSaveData LoadCharacter(std::string_view key);
    static std::vector<CharacterSaveData> LoadAllCharacters();

    // Remote calls. The host refuses (logged, nothing stored or sent) any
    // record or key but the one of the character it spawned for the sender.
    bool SaveToServer(std::string dataText, NetworkMessageInfo info);
    bool RequestLoadFromServer(std::string hasKey, NetworkMessageInfo info);
    void ReceiveFromServer(std::string dataText);
    void OnPlayerDisconnected(NetworkPlayer player);

    // What the host spawned for a player: the record key, and the character
    // while it lives. Kept until the player leaves.
    struct Spawned {
        std::string key;
        Ref<Component> character;
    };
    const std::map<int32_t, Spawned>& SpawnedKeys() const { return spawnedKeys; }

private:
    bool SpawnedWith(NetworkPlayer sender, std::string_view key, const char* call, const char* field) const;
    std::map<int32_t, Spawned> spawnedKeys;
};

}  // namespace dravik
