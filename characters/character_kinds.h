// characters/character_kinds.h
//
// The kinds of character: humanoids (zombies and the like), a player's
// avatar, and animals that bite in a cone ahead of them. They differ in the
// animation parameters they drive and in how they strike.
#pragma once

#include "characters/character_system.h"

#include <glm/gtc/quaternion.hpp>

namespace dravik {

class Transform;

class HumanCharacter : public CharacterSystem {
    DRAVIK_COMPONENT(HumanCharacter, CharacterSystem)
public:
    static void Reflect(Reflector<HumanCharacter>&) {}
    void Start() override;
    // Without an animation state machine the frame still runs: the
    // character streams its position and its health is still decided.
    void Update() override;

protected:
    void PlayAttackAnimation(bool attacking, int attacktype) override;
    void PlayMoveAnimation(float magnitude) override;
};

class PlayerCharacter : public HumanCharacter {
    DRAVIK_COMPONENT(PlayerCharacter, HumanCharacter)
public:
    bool ToggleFlashlight = false;
    Ref<Transform> headCamera;
    glm::quat CameraRotation{1.f, 0.f, 0.f, 0.f};  // the head rotation last received
    // The light on the model, seen by every peer: active exactly while
    // `ToggleFlashlight` is on. Unset, the model's light named "Flashlight"
    // (the box models carry one on the head); none shows nothing.
    Ref<GameObject> Flashlight;

    static void Reflect(Reflector<PlayerCharacter>& r);
    void Awake() override;
    void Update() override;

    // Flips the light on the peer that drives the character and tells the
    // others; a copy that does not drive changes nothing.
    void ToggleFlash();

    // ---- remote calls (from the character's controller) ----
    // Normalised; a zero or non-finite rotation is refused.
    bool UpdateHeadRotation(const glm::quat& rotation, const NetworkMessageInfo& info);
    void toggleFlash(bool active);

private:
    void ShowFlashlight();
};

class AnimalCharacter : public CharacterSystem {
    DRAVIK_COMPONENT(AnimalCharacter, CharacterSystem)
public:
    float DamageDirection = 0.5f;  // least cosine between the bite and the way to a target
    float Force = 70.f;            // length of the bite's direction: the push a bitten body gets

    static void Reflect(Reflector<AnimalCharacter>& r);
    void Awake() override;
    void Update() override;
    // Bound to the bite clip's events.
    void DoAttack();
    void Leap() {}
    // The end of a bite lets the animal walk again.
    void AfterAttack() { spdMovAtkMult = 1.f; }
    // An animal leaves no record, score or items behind.
    void OnThisThingDead() override {}

protected:
    // A bite holds the animal still until the bite's end (`AfterAttack`).
    void PlayAttackAnimation(bool attacking, int attacktype) override;
    void PlayMoveAnimation(float magnitude) override;
};

}  // namespace dravik
