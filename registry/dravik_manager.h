// registry/dravik_manager.h
//
// Sits on the menu scene's manager object: fills the Dravik registry with
// the services found in the scene when the object is created, and carries
// the build's game key (a version tag peers compare, not a secret).
#pragma once

#include "engine/core/component.h"

#include <string>

namespace dravik {

class DravikManager : public Component {
    DRAVIK_COMPONENT(DravikManager, Component)
public:
    std::string GameKeyVersion = "first_build";

    static void Reflect(Reflector<DravikManager>& r);
    void Awake() override;
    void Start() override;
};

// Registers DravikManager by name for scene files.
void RegisterRegistryTypes();

}  // namespace dravik
