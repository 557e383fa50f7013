// game/standalone_player.h
//
// A level's own player, for when the level runs by itself (a test, the
// headless runner). In a game the player manager spawns every player, so
// this one goes as soon as the level loads into a game.
#pragma once

#include "engine/core/component.h"

namespace dravik {

class StandalonePlayer : public Component {
    DRAVIK_COMPONENT(StandalonePlayer, Component)
public:
    void Awake() override;
};

}  // namespace dravik
