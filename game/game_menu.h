// game/game_menu.h
//
// The in-game menu: Escape opens it (freeing the cursor and pausing) and
// closes it (locking the cursor and resuming); "Resume" goes back to play,
// "Disconnect" leaves the game, and "-" and "+" set the mouse sensitivity.
// A press the palette took (it opens
// while a character lives) is not the menu's, and a scene with this menu
// leaves Escape to it rather than to the bare pause, so one press does
// one thing. GameMenuCanvas is the same two actions for canvas buttons.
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
    // After every Update, so a press the palette took this frame is known.
    void LateUpdate() override;
    void OnGUI() override;
    void SetOpen(bool open);
};

class GameMenuCanvas : public Component {
    DRAVIK_COMPONENT(GameMenuCanvas, Component)
public:
    void Resume();
    void Disconnect();
};

}  // namespace dravik
