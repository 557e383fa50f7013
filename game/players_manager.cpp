/*
 * Entries come in through two remote calls, which check the sender and the texts before storing
 * anything. On the host, while its server is active, Update runs one step per frame: send what
 * differs from sentRoster, refresh the host's own entry, work out who is still connected, then
 * trim old entries. Whatever a step changes after its sending part goes out with the next step.
 * PlayerList and sentRoster keep the same order, and both the comparison and the trimming rely on
 * that.
 */
#include "game/players_manager.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "game/game_manager.h"
#include "game/game_server.h"
#include "registry/dravik.h"
#include "registry/peer_text.h"

#include <algorithm>
#include <charconv>

namespace dravik {

// UpdatePlayerInfo travels both ways, so it checks for itself who is speaking; UpdateMyInfo is
// declared for the server alone.
DRAVIK_METHODS(PlayersManager,
    Rpc(&PlayersManager::UpdatePlayerInfo, Sender::AnyClient),
    Rpc(&PlayersManager::UpdateMyInfo, Sender::AnyClient, RunsOn::Server));

namespace {

// Compares just the fields that SendEntry sends, so a field added there belongs here too.
// ConnectedTime is left out because each UpdatePlayerInfo stamps it anew, which would make
// unchanged entries look changed.
bool SameForPeers(const PlayerData& a, const PlayerData& b) {
    return a.ID == b.ID && a.Score == b.Score && a.Dead == b.Dead && a.Name == b.Name && a.Team == b.Team &&
           a.GameKey == b.GameKey && a.IsConnected == b.IsConnected;
}

bool FromClient(const NetworkMessageInfo& info) { return Network::isServer() && !info.sender.isHost(); }

// One line naming the sender and the field, then the call is ignored.
bool RefuseField(const char* call, const NetworkMessageInfo& info, const char* field) {
    Log::Warning("Game: {} from player {} refused: {}", call, info.sender.id, field);
    return false;
}

}  // namespace

void PlayersManager::Reflect(Reflector<PlayersManager>& r) {
    r.Field("VersionCheckDelay", &PlayersManager::VersionCheckDelay);
}

void PlayersManager::Start() {
    ClearPlayers();
    networkViewer = gameObject()->GetComponent<NetworkView>();
}

void PlayersManager::ClearPlayers() {
    PlayerList.clear();
    sentRoster.clear();
    holdsRoster.clear();
}

// The pointer leads into PlayerList, so adding or erasing an entry can invalidate it; look the
// player up again afterwards, as UpdatePlayerInfo does.
PlayerData* PlayersManager::Find(const std::string& id) {
    for (PlayerData& p : PlayerList)
        if (p.ID == id) return &p;
    return nullptr;
}

// Does not look for a duplicate, so call Find first. Adding at the end keeps the earlier entries
// lined up with sentRoster.
void PlayersManager::AddPlayer(const std::string& id) {
    PlayerData p;
    p.ID = id;
    p.IsConnected = true;
    PlayerList.push_back(std::move(p));
}

void PlayersManager::AddTeam(const std::string& team) {
    if (std::find(TeamList.begin(), TeamList.end(), team) == TeamList.end()) TeamList.push_back(team);
}

void PlayersManager::Apply(PlayerData& entry, int score, int dead, const std::string& name, const std::string& team,
                           const std::string& gameKey, bool isconnected) {
    entry.GameKey = gameKey;
    entry.Score = score;
    entry.Team = team;
    entry.Dead = dead;
    entry.Name = name;
    // DropOldDisconnected picks its oldest entry by this time.
    entry.ConnectedTime = Time::time();
    entry.IsConnected = isconnected;
    AddTeam(team);
}

bool PlayersManager::UpdatePlayerInfo(const std::string& id, int score, int dead, const std::string& name,
                                      const std::string& team, const std::string& gameKey, bool isconnected,
                                      const NetworkMessageInfo& info) {
    constexpr const char* kCall = "UpdatePlayerInfo";
    // A client hears the roster from the host only.
    if (Network::isClient() && !info.sender.isHost()) return RefuseField(kCall, info, "sender is not the host");
    // Every check comes before AddPlayer and Apply, so a refused call leaves the list as it was.
    if (!peertext::IsPlayerId(id)) return RefuseField(kCall, info, "id");
    if (!peertext::IsName(team)) return RefuseField(kCall, info, "team");
    if (!peertext::IsGameKey(gameKey)) return RefuseField(kCall, info, "game key");
    if (FromClient(info)) {
        // A client's hello: its own entry only, and neither score nor deaths.
        // The fourth value is its user id, the key of its saves, which must
        // not go round the roster: the name comes with UpdateMyInfo.
        if (id != info.sender.ToString()) return RefuseField(kCall, info, "id is not the sender's");
        if (!Find(id)) AddPlayer(id);
        PlayerData& entry = *Find(id);
        // Score, deaths and name are handed back from the entry itself, so Apply leaves them
        // unchanged.
        Apply(entry, entry.Score, entry.Dead, entry.Name, team, gameKey, isconnected);
        return true;
    }
    if (!peertext::IsName(name)) return RefuseField(kCall, info, "name");
    if (!Find(id)) AddPlayer(id);
    Apply(*Find(id), score, dead, name, team, gameKey, isconnected);
    return true;
}

bool PlayersManager::UpdateMyInfo(const std::string& id, const std::string& name, const std::string& team,
                                  bool isconnected, const NetworkMessageInfo& info) {
    constexpr const char* kCall = "UpdateMyInfo";
    if (FromClient(info)) {
        if (id != info.sender.ToString()) return RefuseField(kCall, info, "id is not the sender's");
        // A client therefore has to send its hello first: until its entry carries the matching
        // key, its name and team are refused.
        if (!KeyMatched(info.sender)) return RefuseField(kCall, info, "no matching game key yet");
    }
    if (!peertext::IsName(name)) return RefuseField(kCall, info, "name");
    if (!peertext::IsName(team)) return RefuseField(kCall, info, "team");
    PlayerData* entry = Find(id);
    if (!entry) return true;  // not seen yet: nothing is created
    entry->Name = name;
    entry->Team = team;
    entry->IsConnected = isconnected;
    AddTeam(team);
    return true;
}

bool PlayersManager::KeyMatched(NetworkPlayer player) {
    const PlayerData* entry = Find(player.ToString());
    // While our own key is empty nobody matches, not even an entry whose key is empty as well.
    return entry && !Dravik::GameKeyVersion.empty() && entry->GameKey == Dravik::GameKeyVersion;
}

void PlayersManager::Update() {
    // SendEntry uses networkViewer without a check of its own, so this test has to come before the
    // step.
    if (networkViewer && Network::isServer() && Dravik::gameServer && Dravik::gameServer->isActive) HostRosterStep();
}

void PlayersManager::SendEntry(const PlayerData& p, NetworkPlayer to) {
    // The receiver is found by name, and the values must stay in the order of UpdatePlayerInfo's
    // parameters.
    networkViewer->RPC("UpdatePlayerInfo", to, p.ID, p.Score, p.Dead, p.Name, p.Team, p.GameKey, p.IsConnected);
}

void PlayersManager::SendRosterChanges() {
    const std::vector<NetworkPlayer>& connections = Network::connections();
    const auto holds = [&](NetworkPlayer p) {
        return p.id >= 0 && static_cast<size_t>(p.id) < holdsRoster.size() && holdsRoster[static_cast<size_t>(p.id)];
    };
    // Entries only ever come at the end or leave in place (DropOldDisconnected
    // takes the copy's one along); anything else is a new roster, told whole.
    bool reset = sentRoster.size() > PlayerList.size();
    // If sentRoster holds ids 0, 1, 2 and PlayerList holds 0, 2, the record is cleared and each
    // entry counts as changed.
    for (size_t i = 0; i < sentRoster.size() && !reset; ++i) reset = sentRoster[i].ID != PlayerList[i].ID;
    if (reset) sentRoster.clear();
    for (size_t i = 0; i < PlayerList.size(); ++i) {
        const PlayerData& p = PlayerList[i];
        if (i < sentRoster.size() && SameForPeers(sentRoster[i], p)) continue;
        for (NetworkPlayer c : connections)
            if (holds(c)) SendEntry(p, c);
        if (i < sentRoster.size()) sentRoster[i] = p;
        else sentRoster.push_back(p);
    }
    // Newcomers come after the changes: the loop above skips them because they do not hold the
    // roster yet, so this step sends them each entry once. From the next step on they get changes
    // only.
    for (NetworkPlayer c : connections) {
        if (holds(c) || c.id < 0) continue;
        for (const PlayerData& p : PlayerList) SendEntry(p, c);
        if (holdsRoster.size() <= static_cast<size_t>(c.id)) holdsRoster.resize(static_cast<size_t>(c.id) + 1);
        holdsRoster[static_cast<size_t>(c.id)] = true;
    }
}

void PlayersManager::HostRosterStep() {
    SendRosterChanges();
    // Marks the host's entry as connected before CheckConnections, which may clear the flag again.
    // If the list has no entry "0", nothing changes.
    if (GameManager* gm = Dravik::gameManager.get()) UpdateMyInfo("0", gm->UserName, gm->Team, true);
    CheckConnections();
    DropOldDisconnected();
}

void PlayersManager::CheckConnections() {
    // One pass over the connections and one over the entries, whatever the player count.
    const std::vector<NetworkPlayer> connections = Network::connections();  // closing one changes the list
    // Clears the flags but keeps the size, so the array is reused from step to step; an id past
    // its end counts as closed.
    openIds.assign(openIds.size(), false);
    for (NetworkPlayer c : connections) {
        if (c.id < 0) continue;
        if (openIds.size() <= static_cast<size_t>(c.id)) openIds.resize(static_cast<size_t>(c.id) + 1);
        openIds[static_cast<size_t>(c.id)] = true;
    }
    const auto close = [](NetworkPlayer connection, const PlayerData& p) {
        Log::Warning("Game: player {} plays game key '{}'; closing its connection", connection.id,
                     peertext::Printable(p.GameKey));
        Network::CloseConnection(connection, true);
    };
    for (PlayerData& p : PlayerList) {
        if (p.ID == "0") {
            // The host's own entry stands for every connection.
            if (connections.empty()) continue;
            p.IsConnected = p.GameKey == Dravik::GameKeyVersion;
            if (!p.IsConnected)
                for (NetworkPlayer c : connections) close(c, p);
            continue;
        }
        int id = -1;
        const auto [end, error] = std::from_chars(p.ID.data(), p.ID.data() + p.ID.size(), id);
        // Only the plain decimal form counts: "12" passes, "012" and "12x" do not, so two
        // spellings cannot stand for one connection. An empty ID already fails in from_chars.
        const bool canonical = error == std::errc() && end == p.ID.data() + p.ID.size() && p.ID[0] != '0';
        p.IsConnected = canonical && id >= 0 &&
                        static_cast<size_t>(id) < openIds.size() && openIds[static_cast<size_t>(id)];
        if (p.IsConnected && p.GameKey != Dravik::GameKeyVersion) {
            close(NetworkPlayer(id), p);
            // openIds was filled before the closing and still shows this id as open, so the flag
            // is cleared by hand.
            p.IsConnected = false;
        }
    }
}

void PlayersManager::DropOldDisconnected() {
    const int cap = Dravik::gameServer ? Dravik::gameServer->MaxPlayer : 32;
    // Each pass counts the disconnected entries afresh and drops one. With a cap of 32 and 34 of
    // them, two passes remove an entry and the third returns.
    for (;;) {
        int disconnected = 0;
        auto oldest = PlayerList.end();
        for (auto it = PlayerList.begin(); it != PlayerList.end(); ++it) {
            if (it->IsConnected || it->ID == "0") continue;
            ++disconnected;
            if (oldest == PlayerList.end() || it->ConnectedTime < oldest->ConnectedTime) oldest = it;
        }
        if (disconnected <= cap) return;
        const size_t at = static_cast<size_t>(oldest - PlayerList.begin());
        // The same index leaves both lists, or the next SendRosterChanges would find the ids out
        // of line and send the whole roster again. It has to happen before the erase below, while
        // both still line up.
        if (at < sentRoster.size()) sentRoster.erase(sentRoster.begin() + static_cast<std::ptrdiff_t>(at));
        PlayerList.erase(oldest);
    }
}

}  // namespace dravik
