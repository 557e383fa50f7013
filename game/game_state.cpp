#include "game/game_state.h"

#include "building/play_state.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"
#include "engine/input/input.h"
#include "game/game_menu.h"

namespace dravik {

DRAVIK_TYPE(GameState)

GameState* GameState::Instance() {
    if (!instance) instance = Scene::FindObjectOfType<GameState>();
    return instance.get();
}

bool GameState::IsPause() { return Time::timeScale <= kPausedTimeScale; }

void GameState::SetPause(bool paused) {
    Time::timeScale = paused ? kPausedTimeScale : 1.f;
    Cursor::visible = paused;
}

void GameState::Awake() { PlayState::Connect(&GameState::IsPause, &GameState::SetPause); }

void GameState::Start() { SetPause(false); }

void GameState::Update() {
    Cursor::lockState = Cursor::visible ? CursorLockMode::None : CursorLockMode::Locked;
    // The palette shares Escape and sets the pause itself when it opens or
    // closes; flipping again here would leave the two states apart. An
    // in-game menu owns the rest of Escape and pauses as it opens.
    if (Input::GetKeyDown(KeyCode::Escape) && !PlayState::SetThisFrame() && !Scene::FindObjectOfType<GameMenu>())
        SetPause(!IsPause());
}

// A level left while paused must not carry the frozen clock into the next
// scene, nor the cursor it took: locked, a menu's buttons could not be
// pointed at, and leaving through the palette unpauses (hiding the cursor,
// which the next Update locks) a frame before the level goes.
void GameState::OnDestroy() {
    if (IsPause()) SetPause(false);
    Cursor::lockState = CursorLockMode::None;
    Cursor::visible = true;
    PlayState::Disconnect();
    if (instance.get() == this) instance = nullptr;
}

}  // namespace dravik
