// game/mainmenu.h
//
// The immediate-mode main menu: a mode row on top and one screen at a time
// (start, character, network, connect by address, host list, hosting on
// the master server or the local network, host type), sliding in after
// each change.
#pragma once

#include "engine/core/component.h"
#include "engine/render/texture.h"

#include <glm/vec2.hpp>

#include <string>

namespace dravik {

class CharacterCreator;
class GameManager;
class GUISkin;

class Mainmenu : public Component {
    DRAVIK_COMPONENT(Mainmenu, Component)
public:
    TexturePtr LogoGame;
    int PageState = 0;
    std::string SceneStart = "sandbox";
    Ref<GameManager> gameManage;
    Ref<CharacterCreator> characterCreate;
    const GUISkin* skin = nullptr;
    float delta = 1.f;
    int pageTemp = 0;
    glm::vec2 scrollPosition{0.f};
    std::string Credit = "Dravik";

    static void Reflect(Reflector<Mainmenu>& r);
    void Start() override;
    void Update() override;
    void OnGUI() override;

private:
    // Pixels the top row moves down by, so a hosting or joined peer's
    // status line (drawn by the game manager at the top left) stays clear.
    float StatusLine() const;
    void DrawModes(float top);
    void DrawStart(float w, float h);
    void DrawCharacter(float w, float h);
    void DrawNetwork(float w, float h);
    void DrawConnect(float w, float h);
    void DrawHostList(float w, float h);
    void DrawHost(float w, float h, bool lanOnly);
    void DrawHostType(float w, float h);
    void DrawLogo(float w, float h, float lift);
    void PortField(float x, float y);
    void OpenCreator();
    void EnterWorld();
};

}  // namespace dravik
