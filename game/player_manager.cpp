/*
 * Brings a player's character into the level and then keeps track of it. The request methods
 * collect the local player's details from the game manager; a peer that is not a client creates
 * the character directly, while a client sends RequestSpawn to the server, which checks the
 * details, creates the character and answers with spawnedCallback. playingCharacter holds this
 * peer's own character: Update looks for it until found, then saves it at intervals and keeps the
 * spectator camera informed. While it is empty, OnGUI offers the respawn button.
 */
#include "game/player_manager.h"

#include "characters/character_system.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/level.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/random.h"
#include "engine/core/templates.h"
#include "engine/core/type_info.h"
#include "engine/input/input.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "engine/render/screen.h"
#include "engine/ui/gui.h"
#include "building/mouse_lock.h"
#include "game/game_manager.h"
#include "game/player_spawner.h"
#include "game/players_manager.h"
#include "registry/dravik.h"
#include "registry/peer_text.h"
#include "game/spectator_camera.h"
#include "game/style_manager.h"
#include "saves/character_manager.h"
#include "saves/player_save.h"

namespace dravik {

DRAVIK_METHODS(PlayerManager,
    Rpc(&PlayerManager::RequestSpawn, Sender::AnyClient, RunsOn::Server),
    Rpc(&PlayerManager::spawnedCallback, Sender::Server));

namespace {

// Returns false so that a failed check can log and leave in one statement. The log names the field
// but not the text the client sent.
bool Refuse(const NetworkMessageInfo& info, const char* field) {
    Log::Warning("Game: RequestSpawn from player {} refused: {}", info.sender.id, field);
    return false;
}

bool IsKeyOrEmpty(const std::string& text) { return text.empty() || peertext::IsHexId(text); }

}  // namespace

void PlayerManager::Reflect(Reflector<PlayerManager>& r) {
    r.Field("SaveInterval", &PlayerManager::SaveInterval);
    r.Field("SavePlayer", &PlayerManager::SavePlayer);
    r.Field("ManualSpawn", &PlayerManager::ManualSpawn);
    r.Field("DisabledSpawn", &PlayerManager::DisabledSpawn);
}

void PlayerManager::Start() {
    if (!skin && Dravik::styleManager) skin = Dravik::styleManager->GetSkin(0);
    // Remembers the value set on the component, which ResetSpawnFlags puts back after SavePlayer
    // has been changed.
    savePlayerTemp = SavePlayer;
    networkViewer = gameObject()->GetComponent<NetworkView>();
    Spectre = Scene::FindObjectOfType<SpectreCamera>();
}

void PlayerManager::ResetSpawnFlags() {
    ManualSpawn = false;
    DisabledSpawn = false;
    SavePlayer = savePlayerTemp;
}

// -1 asks for no particular spawner; InstantiatePlayerObject then draws one at random.
void PlayerManager::RequestSpawnPlayer() { RequestSpawnAt(-1); }

void PlayerManager::RequestSpawnWithTeam(const std::string& team) {
    Log::Info("Request Spawn with team :{}", team);
    // The team is stored on the game manager, so a later plain RequestSpawnPlayer uses it again.
    if (Dravik::gameManager) Dravik::gameManager->Team = team;
    RequestSpawnAt(-1);
}

void PlayerManager::RequestSpawnWithTeamSpawner(const std::string& team, int spawner) {
    Log::Info("Request spawn with team spawner :{} at {}", team, spawner);
    if (Dravik::gameManager) Dravik::gameManager->Team = team;
    RequestSpawnAt(spawner);
}

void PlayerManager::RequestSpawnAt(int spawner) {
    GameManager* gm = Dravik::gameManager.get();
    if (!gm) return;
    const int index = Dravik::characterManager ? Dravik::characterManager->CharacterIndex : 0;
    // Single player and the host create the character themselves. The RPC's arguments must keep
    // the order of RequestSpawn's parameters, and the receiving side supplies the message info. A
    // client without a network view sends nothing.
    if (!Network::isClient()) {
        InstantiatePlayerObject(gm->PlayerID, gm->UserID, gm->UserName, gm->CharacterKey, index, gm->Team, spawner);
    } else if (networkViewer) {
        networkViewer->RPC("RequestSpawn", RpcTarget::Server, gm->PlayerID, gm->UserID, gm->UserName, gm->CharacterKey,
                           index, gm->Team, spawner);
    }
}

// Looks only for a CharacterSystem with this ID in the scene; its health is not considered.
bool PlayerManager::HasLiveCharacter(const std::string& id) const {
    for (CharacterSystem* c : Scene::FindObjectsOfType<CharacterSystem>())
        if (c->ID == id) return true;
    return false;
}

// The sender is who the connection says, never the id the client wrote.
bool PlayerManager::RequestSpawn(const std::string&, const std::string& userID, const std::string& userName,
                                 const std::string& characterKey, int index, const std::string& team, int spawner,
                                 const NetworkMessageInfo& info) {
    // A sender whose game key has not matched is turned away before any of its fields are read.
    if (!Dravik::playersManager || !Dravik::playersManager->KeyMatched(info.sender))
        return Refuse(info, "no matching game key yet");
    // These texts go into the character's details and the name of its save, so their form is
    // checked first. The index and the spawner need no check here, as InstantiatePlayerObject
    // handles values out of range.
    if (!IsKeyOrEmpty(userID)) return Refuse(info, "user id");
    if (!peertext::IsName(userName)) return Refuse(info, "name");
    if (!IsKeyOrEmpty(characterKey)) return Refuse(info, "character key");
    if (!peertext::IsName(team)) return Refuse(info, "team");
    const std::string id = info.sender.ToString();
    // Keeps each player to one character, even when a client repeats its request.
    if (HasLiveCharacter(id)) return Refuse(info, "that player's character is alive");
    if (!InstantiatePlayerObject(id, userID, userName, characterKey, index, team, spawner)) return false;
    // Sent only after the character exists, and only to the player who asked.
    if (networkViewer) networkViewer->RPC("spawnedCallback", info.sender);
    return true;
}

void PlayerManager::spawnedCallback() {
    Log::Info("your character has been spawn on a server side");
    // The character may not have reached this client yet; in that case Update goes on looking
    // every frame.
    findPlayerCharacter();
}

// Shared by direct creation and by checked requests from clients. The tests before Spawn return
// false with nothing created, and true is returned only once the character has its details.
bool PlayerManager::InstantiatePlayerObject(const std::string& playerID, const std::string& userID,
                                            const std::string& userName, const std::string& characterKey, int index,
                                            const std::string& team, int spawner) {
    CharacterManager* characters = Dravik::characterManager.get();
    if (!characters) return false;
    // The negative test must come first, because the cast would turn -1 into a huge index.
    if (index < 0 || static_cast<size_t>(index) >= characters->CharacterPresets.size()) return false;
    const GameObject* prefab = characters->CharacterPresets[static_cast<size_t>(index)].CharacterPrefab.get();
    const std::vector<PlayerSpawner*> spawners = Scene::FindObjectsOfType<PlayerSpawner>();
    if (!prefab || spawners.empty()) return false;
    // Peers make a networked copy by template name: the preset's object is
    // named as its template file.
    if (Templates::FindLoaded(prefab->name) != prefab) {
        Log::Warning("Game: the character template '{}' is not named as its file", prefab->name);
        return false;
    }
    const int count = static_cast<int>(spawners.size());
    // With 3 spawners, 0 to 2 are used as given, while -1 or 3 leads to a random pick.
    if (spawner < 0 || spawner >= count) spawner = Random::Range(0, count);
    // The player number read from playerID tells the spawner whom the character is for.
    GameObject* created =
        spawners[static_cast<size_t>(spawner)]->Spawn(prefab->name, NetworkPlayer(peertext::PlayerNumber(playerID)));
    CharacterSystem* character = created ? created->GetComponent<CharacterSystem>() : nullptr;
    if (!character) return false;
    // The details are filled in before the save step, which gets the character together with a
    // name built from the same values.
    character->ReceivePlayerInfo(playerID, team, characterKey, userName, userID);
    // The name joins user, level, character key and player name: "a1", "sandbox", "c2" and "Ann"
    // give "a1_sandbox_c2_Ann". The level is part of it, so the same character has a separate name
    // in each level.
    if (Dravik::playerSave)
        Dravik::playerSave->InstantiateCharacter(
            character, userID + "_" + Level::loadedLevelName() + "_" + characterKey + "_" + userName);
    // On a server creating a character for someone else the ids differ, and its own
    // playingCharacter stays as it was.
    if (Dravik::gameManager && playerID == Dravik::gameManager->PlayerID) playingCharacter = character;
    Log::Info("Instantiate character : {}", character->CharacterKey);
    MouseLock::MouseLocked = true;
    return true;
}

void PlayerManager::RemovePlayerCharacter(const std::string& id) {
    for (CharacterSystem* c : Scene::FindObjectsOfType<CharacterSystem>()) {
        if (c->ID != id) continue;
        if (NetworkView* view = c->gameObject()->GetComponent<NetworkView>()) {
            // Done before Destroy, while the view can still give its id. A matching character
            // without a network view is left in place.
            Network::RemoveRPCs(view->viewID);
            Network::Destroy(view);
        }
    }
}

// Takes the first character marked as this peer's own; when there is none, playingCharacter is not
// touched.
void PlayerManager::findPlayerCharacter() {
    for (CharacterSystem* c : Scene::FindObjectsOfType<CharacterSystem>())
        if (c->IsMine) {
            playingCharacter = c;
            return;
        }
}

void PlayerManager::Update() {
    GameManager* gm = Dravik::gameManager.get();
    if (!gm || !gm->IsPlaying) return;
    // Searching and saving exclude each other, so a character found in this frame is saved in a
    // later one at the earliest.
    if (!playingCharacter) {
        findPlayerCharacter();
    } else if (Dravik::playerSave && Time::time() >= timeTemp + SaveInterval) {
        // The timer moves on even with SavePlayer off, so switching it on waits for the next
        // interval instead of saving at once.
        timeTemp = Time::time();
        if (SavePlayer) Dravik::playerSave->SavePlayer(playingCharacter.get());
    }
    // The camera may not have existed when Start ran, so it is looked for until found and used
    // from the next frame on.
    if (!Spectre) {
        Spectre = Scene::FindObjectOfType<SpectreCamera>();
        return;
    }
    if (!playingCharacter) {
        Spectre->Active(true);
    } else {
        Spectre->Active(false);
        // Updated while the camera is off, so it holds the character's last position when the
        // character is gone and the camera takes over.
        Spectre->LookAtPosition = playingCharacter->transform()->position();
        playingCharacter->spectreThis = true;
    }
}

void PlayerManager::OnGUI() {
    if (skin) GUI::skin = skin;
    GameManager* gm = Dravik::gameManager.get();
    // The button appears only in a running game without an own character, and not on a dedicated
    // server or while spawning is disabled.
    if (DisabledSpawn || !gm || !gm->IsPlaying || playingCharacter || gm->Dedicated) return;
    // Frees the cursor for the button; a successful InstantiatePlayerObject locks it again.
    MouseLock::MouseLocked = false;
    const Rect r{Screen::width() / 2.f - 100.f, Screen::height() / 2.f, 200.f, 40.f};
    if (GUI::Button(r, "Re Spawn")) RequestSpawnPlayer();
}

}  // namespace dravik
