/*
 * Draws the in-game menu and turns Escape and its buttons into changes of pause and cursor lock.
 * SetOpen writes the open flag, the lock and the pause together, so key and button cannot leave
 * them apart. Both ways of disconnecting, drawn button and canvas button, meet in Leave.
 */
#include "game/game_menu.h"

#include "building/mouse_lock.h"
#include "building/mouse_look.h"
#include "building/play_state.h"
#include "engine/core/fields.h"
#include "engine/core/type_info.h"
#include "engine/input/input.h"
#include "engine/render/render_fields.h"
#include "engine/render/screen.h"
#include "engine/ui/gui.h"
#include "game/game_manager.h"
#include "registry/dravik.h"

namespace dravik {

DRAVIK_TYPE(GameMenu)
DRAVIK_METHODS(GameMenuCanvas, Msg(&GameMenuCanvas::Resume), Msg(&GameMenuCanvas::Disconnect));

namespace {
void Leave() {
    if (Dravik::gameManager) Dravik::gameManager->QuitGame();
    // This runs with or without a manager, so the cursor comes free either way.
    MouseLock::MouseLocked = false;
}
}  // namespace

void GameMenu::Reflect(Reflector<GameMenu>& r) {
    r.Field("BG", &GameMenu::BG);
    r.Field("Toggle", &GameMenu::Toggle);
}

void GameMenu::LateUpdate() {
    if (Input::GetKeyDown(KeyCode::Escape) && !PlayState::SetThisFrame()) SetOpen(!Toggle);
}

void GameMenu::SetOpen(bool open) {
    Toggle = open;
    MouseLock::MouseLocked = !open;
    PlayState::SetPause(open);
}

void GameMenu::OnGUI() {
    if (!Toggle) return;
    if (skin) GUI::skin = skin;
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    if (BG) GUI::DrawTexture({0.f, 0.f, w, h}, BG);
    // On a 1920 by 1080 screen the three rows start at y 460, 520 and 580, each 50 high, which
    // leaves 10 between them.
    if (GUI::Button({w / 2.f - 130.f, h / 2.f - 80.f, 260.f, 50.f}, "Resume")) SetOpen(false);
    if (GUI::Button({w / 2.f - 130.f, h / 2.f - 20.f, 260.f, 50.f}, "Disconnect")) Leave();
    MouseLook::SensitivityRow({w / 2.f - 130.f, h / 2.f + 40.f, 260.f, 50.f});
    // A copy, so the large centred font stays out of the skin's own label style.
    GUIStyle title = GUI::CurrentSkin().label;
    title.fontSize = 50;
    title.normal.textColor = glm::vec4(1.f);
    title.alignment = TextAnchor::MiddleCenter;
    GUI::Label({0.f, h / 2.f - 180.f, w, 30.f}, "Main menu", &title);
}

void GameMenuCanvas::Resume() { MouseLock::MouseLocked = true; }

void GameMenuCanvas::Disconnect() { Leave(); }

}  // namespace dravik
