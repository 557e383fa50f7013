// building/mouse_lock.h
//
// The one cursor-lock flag of the game. Characters, menus and the pause set
// MouseLock::MouseLocked; the MouseLock component in a scene hands each change
// to the input layer's cursor (locked and hidden, or free and shown).
#pragma once

#include "engine/core/component.h"

namespace dravik {

class MouseLock : public Component {
    DRAVIK_COMPONENT(MouseLock, Component)
public:
    static inline bool MouseLocked = false;

    void Start() override;
    void Update() override;
    // The flag onto the cursor now.
    static void Apply();

private:
    bool applied = false;
};

}  // namespace dravik
