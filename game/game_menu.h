// game/game_menu.h
//
// The in-game menu: Escape opens it (freeing the cursor) and closes it
// (locking it again); "Resume" goes back to play and "Disconnect" leaves
// the game. GameMenuCanvas is the same two actions for canvas buttons.
#pragma once

#include "engine/core/component.h"
#include "engine/render/texture.h"

namespace dravik {

class GUISkin;

class GameMenu : public Component {
    DRAVIK_COMPONENT(GameMenu, Component)
public:
    const GUISkin* skin = nullptr;
    TexturePtr BG;
    bool Toggle = false;

    static void Reflect(Reflector<GameMenu>& r);
    void Update() override;
    void OnGUI() override;
};

class GameMenuCanvas : public Component {
    DRAVIK_COMPONENT(GameMenuCanvas, Component)
public:
    void Resume();
    void Disconnect();
};

}  // namespace dravik
