// engine/physics/joints.h
//
// Joints between two bodies, for ragdoll templates: a hinge (knees,
// elbows) and a cone-twist (shoulders, hips, neck). The joint sits on an
// object with a Rigidbody and ties it to connectedBody, or to the world
// when that is empty. Anchor and axis are local to the joint's object.
#pragma once
#include "engine/core/component.h"
#include "engine/core/object.h"

#include <glm/vec3.hpp>

namespace dravik {

class Rigidbody;
struct JointSlot;

class Joint : public Component {
    DRAVIK_COMPONENT(Joint, Component)
public:
    Ref<Rigidbody> connectedBody;
    glm::vec3 anchor{0.f};
    glm::vec3 axis{1.f, 0.f, 0.f};

    ~Joint() override;
    static void Reflect(Reflector<Joint>& r);
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    JointSlot* slot = nullptr;
};

class HingeJoint final : public Joint {
    DRAVIK_COMPONENT(HingeJoint, Joint)
public:
    bool useLimits = false;
    float minAngle = -45.f;  // degrees about the axis
    float maxAngle = 45.f;
    static void Reflect(Reflector<HingeJoint>& r);
};

class CharacterJoint final : public Joint {
    DRAVIK_COMPONENT(CharacterJoint, Joint)
public:
    float swingLimit = 45.f;  // degrees the connected part may swing off the axis
    float twistLimit = 30.f;  // degrees it may turn about the axis
    static void Reflect(Reflector<CharacterJoint>& r);
};

}  // namespace dravik
