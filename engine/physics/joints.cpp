/*
 * Turns joint components into Bullet constraints. Enabling a joint gives it a JointSlot in the
 * world's list, and disabling or destroying it takes the slot away. SyncJoint does the building:
 * it compares the two body slots with those the constraint was made for and rebuilds on a
 * difference. Both bodies receive the same world frame, each in its own space, so the pose at
 * build time is the joint's rest pose.
 */
#include "engine/physics/joints.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/physics/world.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace dravik {

DRAVIK_TYPE(Joint)
DRAVIK_TYPE(HingeJoint)
DRAVIK_TYPE(CharacterJoint)

namespace {

// A frame at the anchor, in a body's frame, whose x axis (cone-twist) or z
// axis (hinge) is the joint axis.
btTransform FrameIn(const btRigidBody& body, const glm::vec3& worldAnchor, const glm::vec3& worldAxis, bool alongZ) {
    const glm::vec3 a = SafeNormalize(worldAxis);
    // The helper must not be parallel to the axis, or the cross product vanishes. For axis (0,1,0)
    // the x axis is used, giving b = (0,0,-1) and c = (1,0,0).
    const glm::vec3 helper = std::abs(a.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    const glm::vec3 b = SafeNormalize(glm::cross(a, helper));
    const glm::vec3 c = glm::cross(b, a);
    // Right-handed either way: (a, c, b) or (c, b, a).
    const glm::vec3 x = alongZ ? c : a, y = alongZ ? b : c, z = alongZ ? a : b;
    // btMatrix3x3 is filled row by row, so this order makes x, y and z its columns.
    const btMatrix3x3 basis(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
    const btTransform world(basis, ToBt(worldAnchor));
    return body.getWorldTransform().inverse() * world;
}

}  // namespace

Joint::~Joint() {
    if (slot && PhysicsWorld::Exists()) PhysicsWorld::Get().Remove(this);
}

void Joint::Reflect(Reflector<Joint>& r) {
    r.Field("connectedBody", &Joint::connectedBody);
    r.Field("anchor", &Joint::anchor);
    r.Field("axis", &Joint::axis);
}

void Joint::OnEnable() { PhysicsWorld::Get().Add(this); }

void Joint::OnDisable() {
    if (PhysicsWorld::Exists()) PhysicsWorld::Get().Remove(this);
}

void HingeJoint::Reflect(Reflector<HingeJoint>& r) {
    r.Field("useLimits", &HingeJoint::useLimits);
    r.Field("minAngle", &HingeJoint::minAngle);
    r.Field("maxAngle", &HingeJoint::maxAngle);
}

void CharacterJoint::Reflect(Reflector<CharacterJoint>& r) {
    r.Field("swingLimit", &CharacterJoint::swingLimit);
    r.Field("twistLimit", &CharacterJoint::twistLimit);
}

void PhysicsWorld::Add(Joint* j) {
    if (j->slot) return;
    j->slot = new JointSlot();
    j->slot->joint = j;
    jointList.push_back(j->slot);
    // Sorting by instance id keeps the list independent of the order in which joints were enabled.
    std::sort(jointList.begin(), jointList.end(),
              [](const JointSlot* a, const JointSlot* b) { return a->joint->GetInstanceID() < b->joint->GetInstanceID(); });
}

void PhysicsWorld::Remove(Joint* j) {
    JointSlot* s = j->slot;
    if (!s) return;
    // The slot owns the constraint while Bullet holds a plain pointer to it, so it must leave the
    // dynamics world before the slot is deleted.
    DropConstraint(*s);
    jointList.erase(std::remove(jointList.begin(), jointList.end(), s), jointList.end());
    j->slot = nullptr;
    delete s;
}

void PhysicsWorld::DropConstraint(JointSlot& s) {
    if (s.constraint) dynamics->removeConstraint(s.constraint.get());
    s.constraint.reset();
    s.a = s.b = nullptr;
}

void PhysicsWorld::SyncJoint(JointSlot& s) {
    Joint* j = s.joint;
    auto* own = j->gameObject()->GetComponent<Rigidbody>();
    BodySlot* a = own ? own->slot : nullptr;
    BodySlot* b = j->connectedBody ? j->connectedBody->slot : nullptr;
    // Only a change of body slot leads to a rebuild here; anchor, axis and limits are read when
    // the constraint is built.
    if (s.constraint && s.a == a && s.b == b) return;
    DropConstraint(s);
    // No connected body is fine and ties the joint to the world. A connected body without a slot,
    // or one that is the joint's own, is refused.
    if (!a || (j->connectedBody && !b) || a == b) {
        WarnOnce(j, j->name(), "joint needs a Rigidbody on its object and a different connected body; ignored");
        return;
    }
    const glm::vec3 anchor = j->transform()->TransformPoint(j->anchor);
    const glm::vec3 axis = j->transform()->TransformDirection(j->axis);
    if (!IsFinite(anchor) || !IsFinite(axis) || glm::length(axis) < 1e-6f) {
        WarnOnce(j, j->name(), "joint with a non-finite anchor or a zero axis; ignored");
        return;
    }
    btRigidBody& ra = *a->body;
    // Tied to the world: Bullet's fixed body sits at the origin, so its frame is the world frame.
    btRigidBody& rb = b ? *b->body : btTypedConstraint::getFixedBody();
    auto* hinge = dynamic_cast<HingeJoint*>(j);
    const btTransform frameA = FrameIn(ra, anchor, axis, hinge), frameB = FrameIn(rb, anchor, axis, hinge);
    if (hinge) {
        auto c = std::make_unique<btHingeConstraint>(ra, rb, frameA, frameB);
        if (hinge->useLimits) c->setLimit(glm::radians(hinge->minAngle), glm::radians(hinge->maxAngle));
        s.constraint = std::move(c);
    } else if (auto* cone = dynamic_cast<CharacterJoint*>(j)) {
        auto c = std::make_unique<btConeTwistConstraint>(ra, rb, frameA, frameB);
        // Clamped in degrees before conversion, so 200 becomes 180. The same angle for both swing
        // spans makes the cone round.
        const float swing = glm::radians(std::clamp(cone->swingLimit, 0.f, 180.f));
        c->setLimit(swing, swing, glm::radians(std::clamp(cone->twistLimit, 0.f, 180.f)));
        s.constraint = std::move(c);
    } else {
        return;
    }
    // Recorded only once a constraint exists; after an early return it stays null, and the next
    // call tries again.
    s.a = a;
    s.b = b;
    dynamics->addConstraint(s.constraint.get(), true);  // jointed parts do not collide with each other
}

}  // namespace dravik
