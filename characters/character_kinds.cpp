#include "characters/character_kinds.h"

#include "characters/motor/character_motor.h"
#include "engine/anim/animator.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"

namespace dravik {

DRAVIK_TYPE(HumanCharacter)
DRAVIK_TYPE(PlayerCharacter)
DRAVIK_METHODS(AnimalCharacter,
    Msg(&AnimalCharacter::DoAttack),
    Msg(&AnimalCharacter::Leap),
    Msg(&AnimalCharacter::AfterAttack));

namespace {
constexpr float kWalkingShown = 0.4f;  // m/s above which the legs walk
}  // namespace

void HumanCharacter::Update() {
    if (animator) animator->SetInteger("UpperState", 1);
    UpdateFunction();
    CheckFall();
}

void HumanCharacter::PlayMoveAnimation(float magnitude) {
    if (animator) animator->SetInteger("LowerState", magnitude > kWalkingShown ? 1 : 0);
}

void PlayerCharacter::Reflect(Reflector<PlayerCharacter>& r) {
    r.Field("ToggleFlashlight", &PlayerCharacter::ToggleFlashlight);
    r.Field("headCamera", &PlayerCharacter::headCamera);
}

void AnimalCharacter::Reflect(Reflector<AnimalCharacter>& r) {
    r.Field("DamageDirection", &AnimalCharacter::DamageDirection);
    r.Field("Force", &AnimalCharacter::Force);
}

void AnimalCharacter::Awake() {
    CharacterSystem::Awake();
    // Made standing in the ground's surface, an animal would start inside it.
    transform()->SetPosition(transform()->position() + glm::vec3(0.f, 1.f, 0.f));
}

void AnimalCharacter::Update() {
    UpdateFunction();
    // Animals never jump.
    if (Motor) Motor->inputJump = false;
    CheckFall();
}

void AnimalCharacter::DoAttack() {
    DoOverlapDamage(transform()->position() + DamageOffset, transform()->forward() * Force, Damage, DamageLength,
                    DamageDirection, "", Team);
}

void AnimalCharacter::PlayMoveAnimation(float magnitude) {
    if (animator) animator->SetInteger("StateAnimation", magnitude > kWalkingShown ? 1 : 0);
}

}  // namespace dravik
