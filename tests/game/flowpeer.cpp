// tests/game/flowpeer.cpp
//
// A real peer of the game for the multi-process tests: the menu scene
// (build index 0, or --scene) headless, driven line by line on stdin, so a
// test plays host and client as separate processes on 127.0.0.1. Answers go
// to stdout as "ID ..." lines; the game's own log lines come out as well.
//
//   flowpeer --data DIR [--scene NAME] [--master HOST:PORT] [--seconds N] [--creations N]
//
// It quits by itself after N seconds (120); --creations is the host's cap
// of live creations per client.
//
// Commands (ID is any word the test picks to find the answer):
//   set FIELD VALUE          Port, IPServer, LanOnly, UserName, UserID, CharacterKey, GameKeyVersion,
//                            ConnectionTimeOut, SaveInterval; NameField TEXT (what typing into the
//                            canvas creator's name field leaves); LevelScene PRESET SCENE (the scene a
//                            level preset loads, so a menu walk can play a small level)
//   create LEVEL 0|1         GameManager.CreateGame
//   start LEVEL              GameManager.StartGame
//   quit                     GameManager.QuitGame
//   refresh                  GameManager.Refresh
//   ping                     GameClient.PingRequest
//   join ID INDEX            GameClient.GameSelected with host record INDEX of the last list
//   respawn                  PlayerManager.RequestSpawnPlayer
//   move X Y Z               puts the local character there
//   walk DX DZ SPEED SECONDS the local character walks that way, placed anew every frame
//   trace PLAYERID           from now on every frame notes where that player's character is here
//   score PLAYERID SCORE DEAD   the host's roster entry of that player gets these
//   kill PLAYERID            the host destroys that player's character across the network
//   click LABEL... / type TEXT...   through the GUIs, as a player would
//   wait ID scene NAME SECONDS      "ID ok" once NAME is loaded, else "ID timeout"
//   dump ID roster|characters|popup|hosts|pref KEY|state|texts   one JSON line "ID {...}"; texts: what
//                            the GUIs drew last frame
//   savetrace ID FILE        the trace so far, [wall seconds, x, y, z] a frame, as JSON in FILE; "ID ok"
//   rpc ID [view=WHICH] [to=TARGET] [from=N] [player=N] METHOD ARG...   a call written byte by byte
//                            past the local checks (peer_raw.h); "ID ok"
//   rawcreate ID TEMPLATE X Y Z [GROUP]   a creation written the same way
//   edit ID place|destroy X Y Z CX CY CZ [BLOCK]   a block edit as the player makes it; "ID ok",
//                            else "ID missing" / "ID nodata" when that chunk is not held or has no data yet
//   wait ID chunk CX CY CZ SECONDS  "ID ok" once that chunk has its data, else "ID timeout"
//   world ID set tracking|timeout|autosave|debuglog|saving|requests N   a shared-world setting
//   world ID distribute X Y Z CX CY CZ BLOCK   the host's own edit, forwarded as to everyone
//   world ID load CX CY CZ   the host makes that chunk as it does for a request
//   world ID spoof PLAYER X Y Z CX CY CZ BLOCK   a place call to the host that claims to come from PLAYER
//   world ID rogue CX CY CZ HEX   as a rogue host: these bytes as that chunk's data, to every client
//   dump ID world            the shared world: network object, saving, open requests, the host's
//                            reported positions and ranges by player id
//   dump ID chunk CX CY CZ [X Y Z]  that chunk's state, its run-length data in hex and one block
//   spawn TEMPLATE           a networked creation of flow_probe_before or flow_probe_during (group 0)
//   onjoin TEMPLATE          the host makes one as soon as a client connects, before that client's load ends
//   hit ID ray|cone TARGET DAMAGE [PENETRATE|DOT]   the local character strikes at TARGET (me,
//                            player:ID, view:N or an object's name) through DoDamage / DoOverlapDamage
//   hurt ID TARGET DAMAGE    this peer's own ApplyDamage on its copy of TARGET
//   stride ID DX DZ SECONDS [sprint]   the local character walks that way through MoveTo
//   throw ID X Y Z VX VY VZ  the local character's grenade, from there at that velocity; "ID VIEW"
//   eat ID N / drink ID N    the local character's own vital needs, as food does
//   flash ID                 the local character's flashlight switch
//   setfield ID TARGET TYPE FIELD JSON   a reflected field of a component (template:NAME for a template)
//   timescale ID X           the scaled clock's rate
//   dump ID characters|damageables|bodies|explosions|grenades|bones TARGET   what this peer holds
//                            (bodies with their pose when they appeared; every blast seen so far)
//   exit
#include "apps/shared/all_types.h"
#include "apps/shared/game_layers.h"
#include "characters/character_system.h"
#include "engine/core/application.h"
#include "engine/core/file.h"
#include "engine/core/frame.h"
#include "engine/core/level.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/net/master_server.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "engine/storage/player_prefs.h"
#include "engine/ui/canvas.h"
#include "engine/ui/selectables.h"
#include "engine/ui/ui_probe.h"
#include "game/game_client.h"
#include "game/game_manager.h"
#include "game/game_server.h"
#include "game/player_manager.h"
#include "game/players_manager.h"
#include "game/popup.h"
#include "registry/dravik.h"
#include "game/scene_manager.h"
#include "game/spectator_camera.h"
#include "saves/character_creator_canvas.h"
#include "world/chunk.h"
#include "world/chunk_data_files.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/kubrel_client.h"
#include "world/kubrel_server.h"
#include "tests/game/peer_combat.h"
#include "tests/game/peer_raw.h"
#include "world/voxel.h"

#include <nlohmann/json.hpp>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace dravik;
using nlohmann::json;

namespace {

void Say(const std::string& id, const std::string& text) {
    std::printf("%s %s\n", id.c_str(), text.c_str());
    std::fflush(stdout);
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::string Rest(const std::vector<std::string>& w, size_t from) {
    std::string out;
    for (size_t i = from; i < w.size(); ++i) out += (i > from ? " " : "") + w[i];
    return out;
}

json Roster() {
    json out = json::array();
    if (!Dravik::playersManager) return out;
    for (const PlayerData& p : Dravik::playersManager->PlayerList)
        out.push_back({{"ID", p.ID}, {"Name", p.Name}, {"Team", p.Team}, {"GameKey", p.GameKey},
                       {"IsConnected", p.IsConnected}, {"Score", p.Score}, {"Dead", p.Dead}});
    return out;
}

json State() {
    json out;
    GameManager* gm = Dravik::gameManager.get();
    out["scene"] = Level::loadedLevelName();
    out["server"] = Network::isServer();
    out["client"] = Network::isClient();
    out["objects"] = Scene::Objects().size();
    if (gm) {
        out["PlayerID"] = gm->PlayerID;
        out["IsPlaying"] = gm->IsPlaying;
        out["status"] = gm->StatusText();
    }
    if (Dravik::gameClient) {
        out["Delay"] = Dravik::gameClient->Delay;
        out["isConnecting"] = Dravik::gameClient->isConnecting;
    }
    if (Dravik::playerManager) out["playing"] = static_cast<bool>(Dravik::playerManager->playingCharacter);
    if (const SpectreCamera* s = Scene::FindObjectOfType<SpectreCamera>()) {
        out["spectator"] = s->IsActive();
        out["spectatorLooksAt"] = s->LookAtObject ? s->LookAtObject->name : "";
    }
    json named = json::array();
    for (const auto& o : Scene::Objects())
        if (o && !o->isTemplate() && !o->IsDestroyPending()) named.push_back(o->name);
    out["names"] = named;
    return out;
}

std::vector<int> Ints(const std::vector<std::string>& w, size_t from) {
    std::vector<int> out;
    for (size_t i = from; i < w.size(); ++i) out.push_back(std::atoi(w[i].c_str()));
    return out;
}

KubrelServer* WorldServer() {
    return Engine::KubrelNetwork ? Engine::KubrelNetwork->GetComponent<KubrelServer>() : nullptr;
}

json World() {
    json out;
    out["network"] = static_cast<bool>(Engine::KubrelNetwork);
    out["SaveVoxelData"] = Engine::SaveVoxelData;
    out["EnableMultiplayer"] = Engine::EnableMultiplayer;
    out["open"] = Chunk::CurrentChunkDataRequests;
    json positions = json::object(), ranges = json::object();
    if (const KubrelServer* server = WorldServer()) {
        for (const auto& [player, at] : server->PlayerPositions) positions[player.ToString()] = {at.x, at.y, at.z};
        for (const auto& [player, range] : server->PlayerChunkSpawnDistances) ranges[player.ToString()] = range;
    }
    out["positions"] = positions;
    out["ranges"] = ranges;
    return out;
}

const char* ChunkState(const Chunk* c) { return !c ? "missing" : !c->VoxelsDone ? "nodata" : "done"; }

json ChunkDump(const std::vector<int>& v) {
    json out;
    if (v.size() < 3) return out;
    const Chunk* c = ChunkManager::GetChunkComponent(v[0], v[1], v[2]);
    out["state"] = ChunkState(c);
    if (!c || !c->VoxelsDone) return out;
    static const char* kHex = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : KubrelServer::GetBytes(ChunkDataFiles::CompressData(*c))) hex += {kHex[b >> 4], kHex[b & 15]};
    out["data"] = hex;
    if (v.size() >= 6) out["block"] = c->GetVoxel(v[3], v[4], v[5]);
    return out;
}

// Through the editing calls, so a shared world sends it to the host.
std::string Edit(const std::string& verb, const std::vector<int>& v) {
    if (v.size() < 6) return "bad arguments";
    Chunk* c = ChunkManager::GetChunkComponent(v[3], v[4], v[5]);
    if (!c || !c->VoxelsDone) return ChunkState(c);
    const VoxelInfo info(Index(v[0], v[1], v[2]), c);
    if (verb == "place") Voxel::PlaceBlock(info, static_cast<BlockId>(v.size() > 6 ? v[6] : 1));
    else if (verb == "destroy") Voxel::DestroyBlock(info);
    else return "bad arguments";
    return "ok";
}

std::string WorldSet(const std::string& what, int v) {
    KubrelServer* server = WorldServer();
    if (what == "tracking") Engine::MultiplayerTrackPosition = v != 0;
    else if (what == "timeout") Engine::ChunkTimeout = static_cast<float>(v), Engine::EnableChunkTimeout = v > 0;
    else if (what == "saving") Engine::SaveVoxelData = v != 0;
    else if (what == "requests") Engine::MaxChunkDataRequests = v;
    else if (what == "autosave" && server) server->AutosaveTime = static_cast<float>(v);
    else if (what == "debuglog" && server) server->EnableDebugLog = v != 0;
    else return "bad arguments";
    return "ok";
}

// The shared world's own calls and settings, as its host or as a modified client.
std::string WorldCommand(const std::vector<std::string>& w) {
    const std::string verb = w.size() > 2 ? w[2] : "";
    const std::vector<int> v = Ints(w, verb == "set" ? 4 : 3);
    KubrelServer* server = WorldServer();
    if (verb == "set" && w.size() > 4) return WorldSet(w[3], v[0]);
    if (verb == "distribute" && server && v.size() >= 7) {
        server->DistributeChange(Network::player(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], false);
        return "ok";
    }
    if (verb == "load" && v.size() >= 3) return ChunkManager::SpawnChunkFromServer(v[0], v[1], v[2]) ? "ok" : "failed";
    NetworkView* view = Engine::KubrelNetwork ? Engine::KubrelNetwork->GetComponent<NetworkView>() : nullptr;
    if (verb == "spoof" && view && v.size() >= 8) {
        view->RPC("ServerPlaceBlock", RpcTarget::Server, NetworkPlayer(v[0]), v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        return "ok";
    }
    if (verb == "rogue" && view && w.size() >= 7) {
        NetBytes bytes;
        for (size_t i = 0; i + 1 < w[6].size(); i += 2)
            bytes.push_back(static_cast<uint8_t>(std::stoi(w[6].substr(i, 2), nullptr, 16)));
        for (const NetworkPlayer& p : Network::connections()) view->RPC("ReceiveVoxelData", p, v[0], v[1], v[2], bytes);
        return "ok";
    }
    return "bad arguments";
}

json Hosts() {
    json out = json::array();
    GameManager* gm = Dravik::gameManager.get();
    if (!gm || !gm->gameList) return out;
    for (const HostData& h : *gm->gameList) out.push_back({{"gameName", h.gameName}, {"ip", h.ip}, {"port", h.port}});
    return out;
}

// A scripted walk of the local character, and a per-frame trace of one
// player's character as this peer sees it.
struct Walk {
    glm::vec3 from{0.f}, velocity{0.f};
    double start = 0, until = 0;
} walk;
std::string tracedPlayer;
json trace = json::array();

void StartWalk(const std::vector<std::string>& w) {
    CharacterSystem* c = Dravik::playerManager ? Dravik::playerManager->playingCharacter.get() : nullptr;
    if (!c) return Say("error", "no character to walk");
    const glm::vec3 dir = glm::normalize(glm::vec3(std::stof(w[1]), 0.f, std::stof(w[2])));
    walk = {c->transform()->position(), dir * std::stof(w[3]), Time::WallClock(), Time::WallClock() + std::stof(w[4])};
}

void StepWalkAndTrace() {
    CharacterSystem* mine = Dravik::playerManager ? Dravik::playerManager->playingCharacter.get() : nullptr;
    const double now = Time::WallClock();
    if (mine && now < walk.until)
        mine->transform()->SetPosition(walk.from + walk.velocity * static_cast<float>(now - walk.start));
    if (tracedPlayer.empty()) return;
    if (CharacterSystem* c = peer::CharacterOf(tracedPlayer)) {
        const glm::vec3 p = c->transform()->position();
        trace.push_back({now, p.x, p.y, p.z});
    }
}

void SetScore(const std::vector<std::string>& w) {
    PlayerData* entry = Dravik::playersManager ? Dravik::playersManager->Find(w[1]) : nullptr;
    if (!entry) return Say("error", "no roster entry " + w[1]);
    entry->Score = std::atoi(w[2].c_str());
    entry->Dead = std::atoi(w[3].c_str());
}

void Dump(const std::string& id, const std::vector<std::string>& w) {
    const std::string what = w.size() > 2 ? w[2] : "";
    json out;
    if (peer::CombatDump(w, out)) {
    } else if (what == "roster") out = Roster();
    else if (what == "popup") out = Dravik::popup ? Dravik::popup->Shown() : "";
    else if (what == "hosts") out = Hosts();
    else if (what == "pref" && w.size() > 3) out = PlayerPrefs::GetString(w[3]);
    else if (what == "world") out = World();
    else if (what == "texts") out = UiProbe::Texts();
    else if (what == "chunk") out = ChunkDump(Ints(w, 3));
    else out = State();
    Say(id, out.dump());
}

bool SetNameField(const std::string& value) {
    const auto* creator = Scene::FindObjectOfType<CharacterCreatorCanvas>();
    if (!creator || !creator->NameField) return false;
    for (InputField* field : Scene::FindObjectsOfType<InputField>())
        if (field->textComponent == creator->NameField) field->text = value;
    return true;
}

bool SetLevelScene(const std::string& value) {
    const size_t space = value.find(' ');
    if (!Dravik::sceneManager || space == std::string::npos) return false;
    for (LevelPreset& preset : Dravik::sceneManager->LevelPresets)
        if (preset.LevelName == value.substr(0, space)) preset.SceneName = value.substr(space + 1);
    return true;
}

bool SetField(const std::string& field, const std::string& value) {
    GameManager* gm = Dravik::gameManager.get();
    GameServer* server = Dravik::gameServer.get();
    GameClient* client = Dravik::gameClient.get();
    if (field == "Port" && server) server->Port = std::atoi(value.c_str());
    else if (field == "IPServer" && server) server->IPServer = value;
    else if (field == "LanOnly" && server) server->LanOnly = value == "1";
    else if (field == "UserName" && gm) gm->UserName = value;
    else if (field == "UserID" && gm) gm->UserID = value;
    else if (field == "CharacterKey" && gm) gm->CharacterKey = value;
    else if (field == "GameKeyVersion") Dravik::GameKeyVersion = value;
    else if (field == "ConnectionTimeOut" && client) client->ConnectionTimeOut = std::stof(value);
    else if (field == "SaveInterval" && Dravik::playerManager) Dravik::playerManager->SaveInterval = std::stof(value);
    else if (field == "NameField") return SetNameField(value);
    else if (field == "LevelScene") return SetLevelScene(value);
    else return false;
    return true;
}

// A wait for a scene, or for a chunk's data when `chunk` is set.
std::string madeOnJoin;  // a template the host creates when a client connects

// Right after the frame a client connected in: its level load has not ended.
void MakeOnJoin(size_t& connections) {
    const size_t now = Network::isServer() ? Network::connections().size() : 0;
    if (now > connections && !madeOnJoin.empty()) Network::Instantiate(madeOnJoin, glm::vec3(0.f), glm::quat(1, 0, 0, 0), 0);
    connections = now;
}

struct Wait {
    std::string id, scene;
    double until = 0;
    std::vector<int> chunk;
    bool Met() const {
        if (!chunk.empty()) {
            const Chunk* c = ChunkManager::GetChunkComponent(chunk[0], chunk[1], chunk[2]);
            return c && c->VoxelsDone;
        }
        return Level::loadedLevelName() == scene && !Level::isLoadingLevel();
    }
};

// Labels and typed text are taken as written, spaces and all.
std::string TextAfter(const std::string& line, const std::string& cmd) {
    const size_t at = line.find(cmd) + cmd.size() + 1;
    return at < line.size() ? line.substr(at) : std::string();
}

void Run(const std::string& line, const std::vector<std::string>& w, std::vector<Wait>& waits) {
    const std::string& cmd = w[0];
    GameManager* gm = Dravik::gameManager.get();
    if (cmd == "set" && w.size() >= 3) {
        if (!SetField(w[1], Rest(w, 2))) Say("error", "unknown field " + w[1]);
    } else if (cmd == "create" && w.size() >= 3 && gm) {
        gm->CreateGame(w[1], w[2] == "1");
    } else if (cmd == "start" && w.size() >= 2 && gm) {
        gm->StartGame(w[1]);
    } else if (cmd == "quit" && gm) {
        gm->QuitGame();
    } else if (cmd == "refresh" && gm) {
        gm->Refresh();
    } else if (cmd == "ping" && Dravik::gameClient) {
        Dravik::gameClient->PingRequest();
    } else if (cmd == "join" && w.size() >= 3 && gm && gm->gameList && Dravik::gameClient) {
        const size_t i = static_cast<size_t>(std::atoi(w[2].c_str()));
        if (i < gm->gameList->size()) Dravik::gameClient->GameSelected((*gm->gameList)[i]);
        Say(w[1], i < gm->gameList->size() ? "ok" : "none");
    } else if (cmd == "respawn" && Dravik::playerManager) {
        Dravik::playerManager->RequestSpawnPlayer();
    } else if (cmd == "move" && w.size() >= 4 && Dravik::playerManager && Dravik::playerManager->playingCharacter) {
        Dravik::playerManager->playingCharacter->transform()->SetPosition(
            {std::stof(w[1]), std::stof(w[2]), std::stof(w[3])});
    } else if (cmd == "walk" && w.size() >= 5) {
        StartWalk(w);
    } else if (cmd == "trace" && w.size() >= 2) {
        tracedPlayer = w[1];
        trace = json::array();
    } else if (cmd == "savetrace" && w.size() >= 3) {
        Say(w[1], File::WriteAtomic(w[2], trace.dump()) ? "ok" : "error");
    } else if (cmd == "score" && w.size() >= 4) {
        SetScore(w);
    } else if (cmd == "kill" && w.size() >= 2 && Dravik::playerManager) {
        Dravik::playerManager->RemovePlayerCharacter(w[1]);
    } else if (cmd == "click" && w.size() >= 2) {
        const std::string label = TextAfter(line, cmd);
        if (!UiProbe::Click(label)) Say("error", "no control '" + label + "'");
    } else if (cmd == "type" && w.size() >= 2) {
        UiProbe::Type(TextAfter(line, cmd));
    } else if (cmd == "wait" && w.size() >= 7 && w[2] == "chunk") {
        waits.push_back({w[1], "", Time::WallClock() + std::atof(w[6].c_str()), Ints(w, 3)});
    } else if (cmd == "wait" && w.size() >= 5) {
        waits.push_back({w[1], w[3], Time::WallClock() + std::atof(w[4].c_str()), {}});
    } else if (cmd == "world" && w.size() >= 3) {
        Say(w[1], WorldCommand(w));
    } else if (cmd == "edit" && w.size() >= 3) {
        Say(w[1], Edit(w[2], Ints(w, 3)));
    } else if (cmd == "dump" && w.size() >= 3) {
        Dump(w[1], w);
    } else if (cmd == "rpc" && w.size() >= 3) {
        Say(w[1], peer::RawCall(std::vector<std::string>(w.begin() + 1, w.end())));
    } else if (cmd == "rawcreate" && w.size() >= 6) {
        Say(w[1], peer::RawCreate(std::vector<std::string>(w.begin() + 1, w.end())));
    } else if (cmd == "spawn" && w.size() >= 2) {
        Network::Instantiate(w[1], glm::vec3(0.f), glm::quat(1, 0, 0, 0), 0);
    } else if (cmd == "onjoin" && w.size() >= 2) {
        madeOnJoin = w[1];
    } else if (cmd == "exit") {
        Application::Quit();
    } else if (std::string answer; w.size() >= 2 && peer::RunCombatCommand(w, answer)) {
        Say(w[1], answer);
    } else {
        Say("error", "unknown command " + cmd);
    }
}

// Lines that arrived on stdin since the last frame.
std::vector<std::string> ReadLines(std::string& pending, bool& closed) {
    std::vector<std::string> lines;
    pollfd p{0, POLLIN, 0};
    while (!closed && ::poll(&p, 1, 0) > 0) {
        char buf[4096];
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0) {
            closed = true;
            break;
        }
        pending.append(buf, static_cast<size_t>(n));
    }
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        lines.push_back(pending.substr(0, nl));
        pending.erase(0, nl + 1);
    }
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    std::string data, scene, master;
    double seconds = 120;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--data") data = argv[i + 1];
        else if (arg == "--scene") scene = argv[i + 1];
        else if (arg == "--master") master = argv[i + 1];
        else if (arg == "--seconds") seconds = std::atof(argv[i + 1]);
        else if (arg == "--creations")
            Network::settings().maxClientCreations = static_cast<uint32_t>(std::atoi(argv[i + 1]));
    }
    if (!data.empty()) Application::SetDataPath(data);
    Application::isHeadless = true;
    RegisterAllTypes();
    std::string error;
    if (!InstallGameLayers(false, error)) {
        std::fprintf(stderr, "flowpeer: %s\n", error.c_str());
        return 1;
    }
    Network::settings().bindAddress = "127.0.0.1";
    Network::settings().connectTimeoutMs = 2000;
    if (!master.empty()) MasterServer::SetAddress(master);
    if (scene.empty()) scene = Level::NameOf(0);
    peer::InstallMessageProbes();
    // Two networked objects the tests create and look for by name.
    for (const char* probe : {"flow_probe_before", "flow_probe_during"}) Templates::Create(probe)->AddComponent<NetworkView>();
    if (!Level::LoadNow(scene)) return Frame::ResetAll(), 1;  // what did load goes in order, not in static teardown
    Frame::Step();
    Say("ready", scene);

    std::string pending;
    bool closed = false;
    std::vector<Wait> waits;
    size_t connections = 0;
    // Stops by itself: a test that forgot it does not leave it running.
    const double deadline = Time::WallClock() + seconds;
    while (!Application::isQuitting() && !closed && Time::WallClock() < deadline) {
        for (const std::string& line : ReadLines(pending, closed)) {
            const auto w = Words(line);
            if (!w.empty()) Run(line, w, waits);
        }
        Frame::Step();
        StepWalkAndTrace();
        peer::StepCombat();
        MakeOnJoin(connections);
        for (auto it = waits.begin(); it != waits.end();) {
            if (it->Met()) Say(it->id, "ok");
            else if (Time::WallClock() > it->until) Say(it->id, "timeout");
            else {
                ++it;
                continue;
            }
            it = waits.erase(it);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    Frame::Quit();
    if (Network::isNetworked()) Network::Disconnect();
    Frame::ResetAll();
    return 0;
}
