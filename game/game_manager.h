// game/game_manager.h
//
// The life of a game: which level is played, alone or networked, starting
// it, loading the level in step with the network (the queue held and group
// 0 silent around the load), quitting back to the menu scene, the master
// server's host list and the one-line network status. It lives on the menu
// scene's manager object, which survives level loads.
#pragma once

#include "engine/core/component.h"
#include "engine/net/master_protocol.h"
#include "registry/game_flow.h"

#include <optional>
#include <string>
#include <vector>

namespace dravik {

class NetworkView;

class GameManager : public Component, public GameFlow {
    DRAVIK_COMPONENT(GameManager, Component)
public:
    std::string UserName;
    std::string Team;
    std::string UserID;
    std::string CharacterKey;
    std::optional<std::vector<HostData>> gameList;  // none while a query runs
    bool OfflineMode = false;
    std::string PlayingLevel;
    std::string CurrentLevel;
    bool IsRefreshing = false;
    bool IsPlaying = false;
    int lastLevelPrefix = 0;
    std::string PlayerID;
    Ref<NetworkView> networkViewer;
    // A dedicated host: no local player, so nothing spawns for it.
    bool Dedicated = false;

    static void Reflect(Reflector<GameManager>& r);
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void Update() override;
    void OnGUI() override;
    void OnLevelWasLoaded(int level) override;

    void CreateGame(const std::string& startlevel, bool multiplayer);
    void StartGame(const std::string& level);
    void StartSinglePlayerGame(const std::string& level);
    void StartMultiplayerGame();
    void StartLoadLevel(const std::string& level, int levelPrefix);
    void RestartGame();
    void QuitGame();
    void ClearNetworkGameObject();
    void Refresh();
    void ConnectingDeny();

    // A networked load is running (its two frames are not over).
    bool LevelLoading() const { return loadingLevel; }
    // The text of the status line ("" when offline).
    std::string StatusText() const;

    // GameFlow.
    const std::string& LocalPlayerID() const override { return PlayerID; }
    const std::string& PlayedLevel() const override { return PlayingLevel; }
    NetworkView* ManagerView() const override;

private:
    Routine SceneLoadLevel(std::string level, int levelPrefix);
    void SpawnLocalPlayer();
    bool loadingLevel = false;
    bool spawnAfterLoad = false;
};

// Loads the "landingpage" scene and lets the manager object go, unless that
// scene is the one running (the menu keeps its own manager).
void ReturnToLandingPage(GameObject* manager);
// Every incoming group runs again and group 0 sends again: what a load or a
// connection attempt held is let go.
void ReleaseNetworkHolds();

}  // namespace dravik
