// building/start_screen.h
//
// The first screen of the game until the real menus exist: one button that
// starts the block-building world. The palette's "main menu" button comes
// back here, so leaving and re-entering the world is playable already.
#pragma once

#include "engine/core/component.h"

#include <string>

namespace dravik {

class StartScreen : public Component {
    DRAVIK_COMPONENT(StartScreen, Component)
public:
    std::string LevelName = "sandbox";

    static void Reflect(Reflector<StartScreen>& r);
    void Start() override;
    void Play();
};

}  // namespace dravik
