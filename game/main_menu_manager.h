// game/main_menu_manager.h
//
// The canvas main menu: its buttons pick a level, play alone, host or join,
// and enter the world once a character is chosen. NextScene is the boot
// scene's one job: load the menu.
#pragma once

#include "game/panels_manager.h"

#include <string>

namespace dravik {

class CharacterCreatorCanvas;
class Text;

class MainMenuManager : public PanelsManager {
    DRAVIK_COMPONENT(MainMenuManager, PanelsManager)
public:
    std::string SceneStart = "zombieland";
    Ref<CharacterCreatorCanvas> characterCreator;
    Ref<Text> CharacterName;
    Ref<GameObject> Preloader;
    Ref<Text> ReadyText;  // the enter-world page's line naming the level and the character

    static void Reflect(Reflector<MainMenuManager>& r);
    void Start() override;
    void Update() override;

    void StartSinglePlayer();
    void StartNetworkGame();
    void HostGame();
    void UseMasterServer(bool masterserver);
    void ConnectIP();
    void EnterWorld();
    void ConnectingDeny();
    void ExitGame();
    void LevelSelected(const std::string& name);
    // "Level: Sandbox   Character: Ann (Farmer)": what entering the world will play.
    std::string ReadyLine() const;
};

class NextScene : public Component {
    DRAVIK_COMPONENT(NextScene, Component)
public:
    std::string SceneName = "mainmenu";
    static void Reflect(Reflector<NextScene>& r);
    void Start() override;
};

}  // namespace dravik
