// engine/physics/collider.h
//
// The shapes objects collide with. A collider is in the physics world while
// its object is active in the hierarchy and it is enabled. Without a
// Rigidbody above it, it is static; under one it becomes part of that body
// (hits and contacts still name the collider). Sizes are local and scaled by
// the object's world scale.
#pragma once
#include "engine/core/component.h"
#include "engine/core/mesh.h"

#include <glm/vec3.hpp>

namespace dravik {

class Rigidbody;
struct ColliderSlot;

class Collider : public Component {
    DRAVIK_COMPONENT(Collider, Component)
public:
    bool isTrigger = false;

    ~Collider() override;
    // The body this collider moves with, or null for a static one.
    Rigidbody* attachedRigidbody() const;
    // World-space box around the shape (zero box while out of the world).
    Bounds bounds() const;
    // A size field was changed by code: the shape is rebuilt before the next
    // step or query. (The step also notices on its own.)
    void MarkShapeChanged();

    static void Reflect(Reflector<Collider>& r);
    void OnEnable() override;
    void OnDisable() override;

protected:
    friend class PhysicsWorld;
    ColliderSlot* slot = nullptr;
};

class BoxCollider final : public Collider {
    DRAVIK_COMPONENT(BoxCollider, Collider)
public:
    glm::vec3 center{0.f};
    glm::vec3 size{1.f};
    static void Reflect(Reflector<BoxCollider>& r);
};

class SphereCollider final : public Collider {
    DRAVIK_COMPONENT(SphereCollider, Collider)
public:
    glm::vec3 center{0.f};
    float radius = 0.5f;
    static void Reflect(Reflector<SphereCollider>& r);
};

class CapsuleCollider final : public Collider {
    DRAVIK_COMPONENT(CapsuleCollider, Collider)
public:
    glm::vec3 center{0.f};
    float radius = 0.5f;
    float height = 2.f;  // end to end, including the caps
    int direction = 1;   // axis: 0 x, 1 y, 2 z
    static void Reflect(Reflector<CapsuleCollider>& r);
};

}  // namespace dravik
