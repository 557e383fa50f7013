// characters/combat/ragdoll_replace.h
//
// On a dead body: once the body has come to rest (at the earliest
// `DisableDelay` seconds after it appeared), its bodies turn kinematic and
// its colliders go, so a field of corpses costs the physics nothing.
#pragma once

#include "engine/core/component.h"
#include "engine/core/fields.h"

namespace dravik {

class RagdollReplace : public Component {
    DRAVIK_COMPONENT(RagdollReplace, Component)
public:
    float DisableDelay = 5.f;     // seconds
    Ref<GameObject> RootRagdoll;  // the part whose motion says the body rests; found at start when unset
    float timeTemp = 0.f;

    static constexpr float kRestingSpeedSquared = 0.01f;  // (m/s)^2

    static void Reflect(Reflector<RagdollReplace>& r);
    void Start() override;
    void Update() override;

private:
    void FindRoot(Transform& parent);
    void Freeze();
};

}  // namespace dravik
