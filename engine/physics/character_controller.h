// engine/physics/character_controller.h
//
// A walking capsule moved by Move, not by the solver: it sweeps, slides
// along what it touches, climbs steps up to stepOffset, stands on slopes up
// to slopeLimit and passes through triggers. It ignores colliders of its own
// hierarchy and layers the matrix tells it to. Dynamic bodies meet it with
// real contacts. Setting the transform teleports it and leaves `velocity`.
#pragma once
#include "engine/physics/collider.h"

#include <glm/vec3.hpp>

#include <cstdint>

namespace dravik {

enum CollisionFlags : uint32_t {
    kCollidedNone = 0,
    kCollidedSides = 1,
    kCollidedAbove = 2,
    kCollidedBelow = 4,
};

class CharacterController final : public Collider {
    DRAVIK_COMPONENT(CharacterController, Collider)
public:
    float height = 2.f;         // metres, end to end
    float radius = 0.5f;
    glm::vec3 center{0.f, 1.f, 0.f};
    float slopeLimit = 45.f;    // degrees; steeper ground is slid down, not stood on
    float stepOffset = 0.3f;    // metres
    float skinWidth = 0.02f;    // gap kept to what it touches

    // Moves by `motion` (metres) and reports what it touched.
    uint32_t Move(const glm::vec3& motion);
    // Move with a speed in m/s over the frame time, plus gravity; returns isGrounded.
    bool SimpleMove(const glm::vec3& speed);

    bool isGrounded() const { return (flags & kCollidedBelow) != 0; }
    uint32_t collisionFlags() const { return flags; }
    // The last move's actual displacement over its time (m/s).
    glm::vec3 velocity() const { return lastVelocity; }
    // Normal of the ground under it after the last move (zero when airborne).
    glm::vec3 groundNormal() const { return ground; }
    // The collider it stood on after the last move.
    Collider* groundCollider() const { return groundHit.get(); }

    static void Reflect(Reflector<CharacterController>& r);

private:
    friend class PhysicsWorld;
    uint32_t flags = 0;
    glm::vec3 lastVelocity{0.f};
    glm::vec3 ground{0.f};
    Ref<Collider> groundHit;
    float fallSpeed = 0.f;  // SimpleMove's own gravity
    // Where the last move left it, against which world: unchanged, it cannot overlap anything.
    uint64_t movedPose = 0;
    uint64_t movedGeometry = 0;
};

}  // namespace dravik
