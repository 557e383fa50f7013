/*
 * Registers the collider types with reflection and ties a collider's life to the physics world:
 * enabling adds it, disabling or destroying removes it. A non-null `slot` serves as the sign that
 * it is in the world, so the size and bounds calls do nothing useful without one.
 */
#include "engine/physics/collider.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/type_info.h"
#include "engine/physics/world.h"

namespace dravik {

DRAVIK_TYPE(Collider)
DRAVIK_TYPE(BoxCollider)
DRAVIK_TYPE(SphereCollider)
DRAVIK_TYPE(CapsuleCollider)

Collider::~Collider() {
    // The destructor can run after the world has gone, so Exists is asked before Get.
    if (slot && PhysicsWorld::Exists()) PhysicsWorld::Get().Remove(this);
}

void Collider::Reflect(Reflector<Collider>& r) { r.Field("isTrigger", &Collider::isTrigger); }

void Collider::OnEnable() { PhysicsWorld::Get().Add(this); }

void Collider::OnDisable() {
    if (PhysicsWorld::Exists()) PhysicsWorld::Get().Remove(this);
}

void Collider::MarkShapeChanged() {
    if (slot) PhysicsWorld::Get().MarkShapeChanged(this);
}

Rigidbody* Collider::attachedRigidbody() const { return PhysicsWorld::BodyOf(slot); }

Bounds Collider::bounds() const {
    if (!slot || !slot->shape) return {};
    PhysicsWorld::Get().Sync();
    btVector3 lo, hi;
    if (slot->object) {
        slot->object->getCollisionShape()->getAabb(slot->object->getWorldTransform(), lo, hi);
    } else if (slot->inCompound && slot->childIndex >= 0) {
        // A compound's child has no collision object of its own, so its world pose is the body's
        // transform times the child's local one.
        const btTransform t = slot->body->body->getWorldTransform() * slot->body->compound->getChildTransform(slot->childIndex);
        slot->shape->getAabb(t, lo, hi);
    } else {
        return {};
    }
    // Bounds takes centre and half size: corners (0,0,0) and (2,4,2) give (1,2,1) for both.
    return {ToGlm((lo + hi) * 0.5f), ToGlm((hi - lo) * 0.5f)};
}

void BoxCollider::Reflect(Reflector<BoxCollider>& r) {
    r.Field("center", &BoxCollider::center);
    r.Field("size", &BoxCollider::size);
}

void SphereCollider::Reflect(Reflector<SphereCollider>& r) {
    r.Field("center", &SphereCollider::center);
    r.Field("radius", &SphereCollider::radius);
}

void CapsuleCollider::Reflect(Reflector<CapsuleCollider>& r) {
    r.Field("center", &CapsuleCollider::center);
    r.Field("radius", &CapsuleCollider::radius);
    r.Field("height", &CapsuleCollider::height);
    r.Field("direction", &CapsuleCollider::direction);
}

}  // namespace dravik
