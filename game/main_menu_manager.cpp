/*
 * Turns the main menu's button messages into calls on the game manager, the server and the panels.
 * The chosen level lives in SceneStart: LevelSelected sets it, the start buttons hand it to
 * CreateGame, and EnterWorld hands it to StartGame once a character has been picked. Update
 * refreshes the name, the ready line and the preloader from the managers each frame. The managers
 * are reached through shared pointers that may be null, so each use is guarded. NextScene stands
 * apart and simply forwards to another level.
 */
#include "game/main_menu_manager.h"

#include "engine/core/application.h"
#include "engine/core/fields.h"
#include "engine/core/format.h"
#include "engine/core/game_object.h"
#include "engine/core/level.h"
#include "engine/core/scene.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/storage/player_prefs.h"
#include "engine/ui/canvas.h"
#include "game/game_client.h"
#include "game/game_manager.h"
#include "game/game_server.h"
#include "registry/dravik.h"
#include "game/scene_manager.h"
#include "saves/character_creator.h"
#include "saves/character_creator_canvas.h"
#include "saves/character_manager.h"

#include <iterator>

namespace dravik {

DRAVIK_METHODS(MainMenuManager,
    Msg(&MainMenuManager::StartSinglePlayer),
    Msg(&MainMenuManager::StartNetworkGame),
    Msg(&MainMenuManager::HostGame),
    Msg(&MainMenuManager::UseMasterServer),
    Msg(&MainMenuManager::ConnectIP),
    Msg(&MainMenuManager::EnterWorld),
    Msg(&MainMenuManager::ConnectingDeny),
    Msg(&MainMenuManager::ExitGame),
    Msg(&MainMenuManager::LevelSelected));
DRAVIK_TYPE(NextScene)

void MainMenuManager::Reflect(Reflector<MainMenuManager>& r) {
    r.Field("SceneStart", &MainMenuManager::SceneStart);
    r.Field("CharacterName", &MainMenuManager::CharacterName);
    r.Field("Preloader", &MainMenuManager::Preloader);
    r.Field("ReadyText", &MainMenuManager::ReadyText);
}

void MainMenuManager::Start() {
    Application::targetFrameRate = 140;
    characterCreator = Scene::FindObjectOfType<CharacterCreatorCanvas>();
    // The level LevelSelected stored on an earlier visit replaces the one set in the scene; an
    // empty value leaves the scene's choice alone.
    const std::string start = PlayerPrefs::GetString("StartScene");
    if (!start.empty()) SceneStart = start;
}

void MainMenuManager::Update() {
    if (CharacterName && Dravik::gameManager) CharacterName->text = Dravik::gameManager->UserName;
    // The line is rebuilt only while its text is showing, since building it walks the level
    // presets.
    if (ReadyText && ReadyText->gameObject()->activeInHierarchy()) ReadyText->text = ReadyLine();
    if (Dravik::gameClient && Dravik::gameClient->isConnecting && Preloader) Preloader->SetActive(true);
}

void MainMenuManager::StartSinglePlayer() {
    if (!Dravik::gameManager) return;
    // The game is set up here but not started; that waits for EnterWorld, after the character
    // panel.
    Dravik::gameManager->CreateGame(SceneStart, false);
    OpenPanelByName("LoadCharacter");
}

void MainMenuManager::StartNetworkGame() {
    if (!Dravik::gameManager) return;
    Dravik::gameManager->CreateGame(SceneStart, true);
    OpenPanelByName("LoadCharacter");
}

void MainMenuManager::HostGame() {
    if (Dravik::gameManager) Dravik::gameManager->CreateGame(SceneStart, true);
}

void MainMenuManager::UseMasterServer(bool masterserver) {
    // The flag is inverted, and StartServer reads it for both address translation and listing. A
    // change therefore counts from the next start and does not alter a host already running.
    if (Dravik::gameServer) Dravik::gameServer->LanOnly = !masterserver;
}

void MainMenuManager::ConnectIP() { OpenPanelByName("LoadCharacter"); }

void MainMenuManager::EnterWorld() {
    if (Dravik::gameManager) {
        // The character is set before the game starts, so the start comes after the player's
        // choice and not before it.
        if (characterCreator) characterCreator->SetCharacter();
        Dravik::gameManager->StartGame(SceneStart);
    }
    OpenPanelByName("Connecting");
}

void MainMenuManager::ConnectingDeny() {
    if (Dravik::gameManager) Dravik::gameManager->ConnectingDeny();
}

void MainMenuManager::ExitGame() { Application::Quit(); }

void MainMenuManager::LevelSelected(const std::string& name) {
    SceneStart = name;
    // Saved as well as set, so Start finds the same level the next time the menu opens.
    PlayerPrefs::SetString("StartScene", name);
}

std::string MainMenuManager::ReadyLine() const {
    // The scene name is the fallback. With SceneStart "isle" and a preset pairing "isle" with
    // "Green Isle", the line reads "Level: Green Isle"; without such a preset it reads "Level:
    // isle". If several presets share the scene, the last one wins.
    std::string level = SceneStart;
    if (Dravik::sceneManager)
        for (const LevelPreset& preset : Dravik::sceneManager->LevelPresets)
            if (preset.SceneName == SceneStart) level = preset.LevelName;
    std::string line = "Level: " + level;
    const CharacterManager* manager = CharacterManager::Current();
    // With no character manager or no named character, the line ends after the level.
    if (!manager || manager->SelectedCharacter.PlayerName.empty()) return line;
    const int preset = manager->ClampPreset(manager->SelectedCharacter.CharacterIndex);
    line += "   Character: " + manager->SelectedCharacter.PlayerName;
    // The index is checked against the name table even after clamping, because the clamp belongs
    // to the manager and the table to the creator. An index outside the table drops the bracketed
    // name and keeps the rest.
    if (preset >= 0 && preset < static_cast<int>(std::size(CharacterCreator::kPresetNames)))
        line += Format(" ({})", CharacterCreator::kPresetNames[preset]);
    return line;
}

void NextScene::Reflect(Reflector<NextScene>& r) { r.Field("SceneName", &NextScene::SceneName); }

// Loads as soon as the component starts, so a scene holding it acts as a step on the way to
// SceneName.
void NextScene::Start() { Level::Load(SceneName); }

}  // namespace dravik
