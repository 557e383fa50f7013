/*
 * Turns input into a flat world direction of length 1 at most, a sprint flag and a jump request.
 * Awake looks up the character and its motor, and Update does nothing unless both exist and the
 * motor is active.
 */
#include "game/player_walker.h"

#include "building/play_state.h"
#include "characters/character_system.h"
#include "characters/motor/character_motor.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/input/input.h"

#include <glm/geometric.hpp>

namespace dravik {

DRAVIK_TYPE(PlayerWalker)

void PlayerWalker::Awake() {
    character = gameObject()->GetComponent<CharacterSystem>();
    motor = gameObject()->GetComponent<CharacterMotor>();
}

void PlayerWalker::Update() {
    if (!character || !motor || !motor->isActiveAndEnabled()) return;
    // Paused (the palette or the menu is open) the player stands.
    if (PlayState::IsPause()) {
        character->MoveTo(glm::vec3(0.f));
        motor->inputJump = false;
        // Forgets a tap made just before the pause, so it cannot turn into a jump on resuming.
        jumpUntil = -1.f;
        return;
    }
    glm::vec3 local(Input::GetAxis("Horizontal"), 0.f, Input::GetAxis("Vertical"));
    if (const float length = glm::length(local); length > 1.f) local /= length;  // diagonals are no faster
    glm::vec3 along = transform()->rotation() * local;
    along.y = 0.f;
    // Dropping y shortens the vector when the body is pitched, so the input's length is restored:
    // at a 60 degree pitch, full forward input leaves 0.5, which is doubled.
    if (const float length = glm::length(along); length > 1e-6f) along *= glm::length(local) / length;
    character->Sprint = Input::GetKey(KeyCode::LeftShift);
    character->MoveTo(along);
    const float now = static_cast<float>(Time::time());
    if (Input::GetButtonDown("Jump")) jumpUntil = now + kJumpTapSeconds;
    motor->inputJump = Input::GetButton("Jump") || now < jumpUntil;
}

}  // namespace dravik
