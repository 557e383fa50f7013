/*
 * Gives humans, players and animals their own animation parameters and strikes on top of the
 * shared character frame. Each kind's update runs UpdateFunction and then CheckFall, which the
 * shared frame leaves to the kinds. The base class calls back into PlayMoveAnimation and
 * PlayAttackAnimation, which do nothing without an Animator. An animal's bite goes through its
 * clip: the trigger starts it and holds the animal, DoAttack deals the cone of damage, and
 * AfterAttack ends the hold.
 */
#include "characters/character_kinds.h"

#include "characters/motor/character_motor.h"
#include "engine/anim/animator.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/net/network_view.h"
#include "engine/render/light.h"

namespace dravik {

DRAVIK_TYPE(HumanCharacter)
// The head turns every frame: a stream, the newest wins.
DRAVIK_METHODS(PlayerCharacter,
    Rpc(&PlayerCharacter::UpdateHeadRotation, Sender::Controller, Delivery::StateStream),
    Rpc(&PlayerCharacter::toggleFlash, Sender::Controller),
    Msg(&PlayerCharacter::ToggleFlash));
DRAVIK_METHODS(AnimalCharacter,
    Msg(&AnimalCharacter::DoAttack),
    Msg(&AnimalCharacter::Leap),
    Msg(&AnimalCharacter::AfterAttack));

namespace {
// Compared with the length of the whole velocity, so falling counts as well. The default walk of
// 0.7 m/s moves the legs; exactly 0.4 does not.
constexpr float kWalkingShown = 0.4f;  // m/s above which the legs walk
constexpr const char* kFlashlightName = "Flashlight";
}  // namespace

void HumanCharacter::Start() {
    CharacterSystem::Start();
    if (animator) animator->SetInteger("Shoot_Type", AttackType);
}

void HumanCharacter::Update() {
    if (animator) animator->SetInteger("UpperState", 1);
    UpdateFunction();
    CheckFall();
}

void HumanCharacter::PlayMoveAnimation(float magnitude) {
    if (animator) animator->SetInteger("LowerState", magnitude > kWalkingShown ? 1 : 0);
}

// With `attacking` false only the type is set, so a newly equipped item is shown without firing a
// stroke.
void HumanCharacter::PlayAttackAnimation(bool attacking, int attacktype) {
    if (!animator) return;
    if (attacking) animator->SetTrigger("Shoot");
    animator->SetInteger("Shoot_Type", attacktype);
}

void PlayerCharacter::Reflect(Reflector<PlayerCharacter>& r) {
    r.Field("ToggleFlashlight", &PlayerCharacter::ToggleFlashlight);
    r.Field("headCamera", &PlayerCharacter::headCamera);
    r.Field("Flashlight", &PlayerCharacter::Flashlight);
}

void PlayerCharacter::Awake() {
    HumanCharacter::Awake();
    // A lamp already assigned is kept as it is; the search below, which includes inactive objects,
    // serves characters that leave it unset.
    if (Flashlight) return;
    // The model's lamp ships switched off; from here on the object's being
    // active is the switch, so every peer shows the same.
    for (Light* light : gameObject()->GetComponentsInChildren<Light>(true))
        if (light->gameObject()->name == kFlashlightName) {
            light->SetEnabled(true);
            Flashlight = light->gameObject();
            break;
        }
}

void PlayerCharacter::Update() {
    HumanCharacter::Update();
    ShowFlashlight();
}

void PlayerCharacter::ShowFlashlight() {
    if (Flashlight && Flashlight->activeSelf() != ToggleFlashlight) Flashlight->SetActive(ToggleFlashlight);
}

// Sends the new state rather than a request to flip, so a copy that was out of step agrees again
// after the next message.
void PlayerCharacter::ToggleFlash() {
    if (!Drives()) return;
    ToggleFlashlight = !ToggleFlashlight;
    ShowFlashlight();
    if (Networked() && networkViewer) networkViewer->RPC("toggleFlash", RpcTarget::Others, ToggleFlashlight);
}

bool PlayerCharacter::UpdateHeadRotation(const glm::quat& rotation, const NetworkMessageInfo& info) {
    if (!IsRotation(rotation)) return Refuse("UpdateHeadRotation", info, "rotation");
    CameraRotation = glm::normalize(rotation);
    return true;
}

void PlayerCharacter::toggleFlash(bool active) {
    ToggleFlashlight = active;
    ShowFlashlight();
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
    // The push is the forward direction times Force, 70 long by default, and a least cosine of 0.5
    // reaches 60 degrees to either side. The empty id names no striker.
    DoOverlapDamage(transform()->position() + DamageOffset, transform()->forward() * Force, Damage, DamageLength,
                    DamageDirection, "", Team);
}

void AnimalCharacter::PlayAttackAnimation(bool attacking, int /*attacktype*/) {
    // Without a state machine no bite plays, so nothing would end the hold.
    if (!animator || !attacking) return;
    animator->SetTrigger("Attacking");
    // MoveTo and MoveToPosition multiply by this, so the animal gets no speed from them until
    // AfterAttack puts it back to 1.
    spdMovAtkMult = 0.f;
}

void AnimalCharacter::PlayMoveAnimation(float magnitude) {
    if (animator) animator->SetInteger("StateAnimation", magnitude > kWalkingShown ? 1 : 0);
}

}  // namespace dravik
