#include "building/mouse_lock.h"

#include "engine/core/type_info.h"
#include "engine/input/input.h"

namespace dravik {

DRAVIK_TYPE(MouseLock)

void MouseLock::Start() {
    Apply();
    applied = MouseLocked;
}

// Only a change is handed on, so the pause and the inventory window may
// show the cursor between changes without being undone every frame.
void MouseLock::Update() {
    if (applied == MouseLocked) return;
    Apply();
    applied = MouseLocked;
}

void MouseLock::Apply() {
    Cursor::lockState = MouseLocked ? CursorLockMode::Locked : CursorLockMode::None;
    Cursor::visible = !MouseLocked;
}

}  // namespace dravik
