#include "building/start_screen.h"

#include "building/mouse_lock.h"
#include "engine/core/fields.h"
#include "engine/core/level.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"

namespace dravik {

DRAVIK_METHODS(StartScreen, Msg(&StartScreen::Play))

void StartScreen::Reflect(Reflector<StartScreen>& r) { r.Field("LevelName", &StartScreen::LevelName); }

// Whatever the last scene left behind, a menu runs at full speed with a free cursor.
void StartScreen::Start() {
    Time::timeScale = 1.f;
    MouseLock::MouseLocked = false;
    MouseLock::Apply();
}

void StartScreen::Play() { Level::Load(LevelName); }

}  // namespace dravik
