/*
 * Reads a component's identity through its owner, with null or empty results when it has none, and
 * switches components on and off. SetEnabled pairs the hooks through enabledCalled.
 */
#include "engine/core/component.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace dravik {

Component::Component() = default;
Component::~Component() = default;

Transform* Component::transform() const { return owner ? owner->transform() : nullptr; }

const std::string& Component::name() const {
    static const std::string none;
    return owner ? owner->name : none;
}

const std::string& Component::tag() const {
    static const std::string none;
    return owner ? owner->tag : none;
}

bool Component::isActiveAndEnabled() const { return isEnabled && owner && owner->activeInHierarchy(); }

void Component::SetEnabled(bool on) {
    if (isEnabled == on) return;
    isEnabled = on;
    // On an inactive object only the flag changes and no hook runs.
    if (!owner || !owner->activeInHierarchy()) return;
    if (on && !lifecycle.enabledCalled) {
        if (!lifecycle.awoken) {
            lifecycle.awoken = true;
            Awake();
        }
        // Set before the hook, so an OnEnable that disables its own component still gets the
        // matching OnDisable.
        lifecycle.enabledCalled = true;
        Scene::MarkStartable();
        OnEnable();
    } else if (!on && lifecycle.enabledCalled) {
        lifecycle.enabledCalled = false;
        Routines::StopAll(this);
        OnDisable();
    }
}

}  // namespace dravik
