// game/players_manager.h
//
// The roster: one PlayerData per player with name, team, score, deaths,
// game key and connection flag. The host owns it: a client that joins gets
// every entry once, then each entry again whenever it changes; the host
// closes the connection of a client whose game key differs from its own.
// A client may only speak for its own entry.
#pragma once

#include "engine/core/component.h"
#include "engine/net/net_codec.h"

#include <string>
#include <vector>

namespace dravik {

class NetworkView;

struct PlayerData {
    std::string ID;
    int Score = 0;
    std::string Team;
    int Dead = 0;
    std::string Name;
    bool IsConnected = false;
    std::string GameKey;
    float ConnectedTime = 0.f;  // seconds, the last UpdatePlayerInfo
    float Delay = 0.f;
};

class PlayersManager : public Component {
    DRAVIK_COMPONENT(PlayersManager, Component)
public:
    float VersionCheckDelay = 5.f;
    std::vector<PlayerData> PlayerList;
    std::vector<std::string> TeamList;
    Ref<NetworkView> networkViewer;

    static void Reflect(Reflector<PlayersManager>& r);
    void Start() override;
    void Update() override;

    // Also forgets what the clients were told: the next step tells them anew.
    void ClearPlayers();
    void AddPlayer(const std::string& id);
    void AddTeam(const std::string& team);
    // From the host to a client, from a client to the host (its hello), or
    // called here (no info: this peer itself). False refuses the call.
    bool UpdatePlayerInfo(const std::string& id, int score, int dead, const std::string& name, const std::string& team,
                          const std::string& gameKey, bool isconnected, const NetworkMessageInfo& info = {});
    bool UpdateMyInfo(const std::string& id, const std::string& name, const std::string& team, bool isconnected,
                      const NetworkMessageInfo& info = {});

    PlayerData* Find(const std::string& id);
    // The player has said hello with our game key.
    bool KeyMatched(NetworkPlayer player);
    // One host step: what changed goes out, then the connection and key check.
    void HostRosterStep();

private:
    void SendRosterChanges();
    void SendEntry(const PlayerData& p, NetworkPlayer to);
    void CheckConnections();
    void Apply(PlayerData& entry, int score, int dead, const std::string& name, const std::string& team,
               const std::string& gameKey, bool isconnected);
    // At most the host's player limit of disconnected entries stay, oldest
    // first out: rejoins would grow the every-frame broadcast without end.
    void DropOldDisconnected();

    // What the clients holding the roster were last told, entry by entry in
    // PlayerList's order; holdsRoster[id] says a client has had it whole
    // (ids are not reused while a server runs).
    std::vector<PlayerData> sentRoster;
    std::vector<bool> holdsRoster;
    std::vector<bool> openIds;  // CheckConnections' scratch, by player id
};

}  // namespace dravik
