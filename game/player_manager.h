// game/player_manager.h
//
// Puts the local player's character into the level: asks for a spawn when
// the level has loaded (the host creates every character, a client asks the
// host), tracks the local character and saves it now and then, shows the
// spectator camera while there is none, and offers "Re Spawn".
#pragma once

#include "engine/core/component.h"
#include "engine/net/net_codec.h"

#include <string>

namespace dravik {

class CharacterSystem;
class GUISkin;
class NetworkView;
class SpectreCamera;

class PlayerManager : public Component {
    DRAVIK_COMPONENT(PlayerManager, Component)
public:
    const GUISkin* skin = nullptr;
    Ref<CharacterSystem> playingCharacter;
    float SaveInterval = 5.f;  // seconds
    bool SavePlayer = true;
    bool ManualSpawn = false;
    bool DisabledSpawn = false;
    Ref<SpectreCamera> Spectre;
    float timeTemp = 0.f;
    bool savePlayerTemp = true;
    Ref<NetworkView> networkViewer;

    static void Reflect(Reflector<PlayerManager>& r);
    void Start() override;
    void Update() override;
    void OnGUI() override;

    void RequestSpawnPlayer();
    void RequestSpawnWithTeam(const std::string& team);
    void RequestSpawnWithTeamSpawner(const std::string& team, int spawner);
    bool InstantiatePlayerObject(const std::string& playerID, const std::string& userID, const std::string& userName,
                                 const std::string& characterKey, int index, const std::string& team, int spawner);
    void RemovePlayerCharacter(const std::string& id);
    void findPlayerCharacter();

    bool RequestSpawn(const std::string& playerID, const std::string& userID, const std::string& userName,
                      const std::string& characterKey, int index, const std::string& team, int spawner,
                      const NetworkMessageInfo& info);
    void spawnedCallback();

    // What a new game restores: both spawn flags off, saving as at start.
    void ResetSpawnFlags();
    // Whether the player with this roster id has a character in the level.
    bool HasLiveCharacter(const std::string& id) const;

private:
    void RequestSpawnAt(int spawner);
};

}  // namespace dravik
