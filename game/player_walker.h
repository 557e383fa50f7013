// game/player_walker.h
//
// Walks a player's character from the keyboard: the move axes along the way
// the body faces (MouseLook turns it), Space to jump, left Shift to sprint.
// It drives only where the character's motor runs, which is the copy this
// peer controls once its spawn hold has let go; every other copy follows
// its own peer's stream.
#pragma once

#include "engine/core/component.h"

namespace dravik {

class CharacterMotor;
class CharacterSystem;

class PlayerWalker : public Component {
    DRAVIK_COMPONENT(PlayerWalker, Component)
public:
    // A tap of Space is held this long, so a frame that runs no physics step
    // does not swallow the jump.
    static constexpr float kJumpTapSeconds = 0.1f;

    static void Reflect(Reflector<PlayerWalker>&) {}
    void Awake() override;
    void Update() override;

private:
    Ref<CharacterSystem> character;
    Ref<CharacterMotor> motor;
    float jumpUntil = -1.f;  // game time up to which a tap still asks for a jump
};

}  // namespace dravik
