// building/spawn_hold.h
//
// Keeps a freshly spawned player where it is until there is ground under it.
// Chunks arrive and get their colliders over several frames; a player left
// to fall meanwhile drops through the world, or falls so far that landing
// kills it. A walking capsule's motor stays off (a rigid body stays
// kinematic) until a ray straight down through it meets a solid collider
// with every chunk on the way meshed, then its feet are put just above that
// ground (lowered onto it, or lifted out of a hill it was made in). On a
// walking capsule the hold comes before the motor, so that the motor never
// steps while held.
#pragma once

#include "engine/core/component.h"

namespace dravik {

class Rigidbody;
class WalkingMotor;

class SpawnHold : public Component {
    DRAVIK_COMPONENT(SpawnHold, Component)
public:
    float MaxDrop = 512.f;  // metres looked down for ground

    static void Reflect(Reflector<SpawnHold>& r);
    void Start() override;
    void FixedUpdate() override;
    bool Holding() const { return holding; }

private:
    static constexpr float kClearance = 0.05f;  // metres left between the feet and the ground when set down
    static constexpr int kProbeHits = 16;       // the body's own colliders and what lies under it

    bool GroundBelow(float& drop) const;
    void Keep();
    void LetGo();

    // A motor moves the player when there is one; a body only without it.
    Ref<WalkingMotor> motor;
    Ref<Rigidbody> body;
    bool holding = false;
};

}  // namespace dravik
