/*
 * Holds the local pose as the source and derives world values from it through the parent chain.
 * The setters go through MarkMoved, which stamps new versions and marks the cached matrices of the
 * whole subtree stale; localToWorldMatrix rebuilds them on the next read. World setters convert
 * their input into the parent's space and end in the local setters. SetParent updates both sides
 * of the parent and child link, then the pose and the active state.
 */
#include "engine/core/transform.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/type_info.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace dravik {

namespace {
uint64_t poseCounter = 0;

float Wrap360(float degrees) {
    float d = std::fmod(degrees, 360.f);
    if (d < 0) d += 360.f;
    // A tiny negative such as -1e-9 plus 360 rounds to 360 in float, which the range excludes.
    if (d >= 360.f) d -= 360.f;
    return d;
}
}  // namespace

glm::quat EulerToQuat(const glm::vec3& degrees) {
    const glm::vec3 r = glm::radians(degrees);
    const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return qy * qx * qz;  // z first, then x, then y
}

glm::vec3 QuatToEuler(const glm::quat& q) {
    // R = Ry * Rx * Rz; m[col][row].
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    const float m12 = m[2][1];
    // Rounding can push the value just past 1, where asin gives NaN.
    const float sx = std::clamp(-m12, -1.f, 1.f);
    float x = std::asin(sx), y, z;
    // 0.9999 is about 89.2 degrees of pitch; beyond it both atan2 arguments in this branch
    // approach zero and the angles turn noisy.
    if (std::abs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Looking straight up or down: z folds into y.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

void Transform::Reflect(Reflector<Transform>& r) {
    r.Field("localPosition", &Transform::localPos);
    r.Field("localRotation", &Transform::localRot);
    r.Field("localScale", &Transform::localScl);
}

uint64_t Transform::latestPoseVersion() { return poseCounter; }

void Transform::MarkMoved() {
    // The counter rises for each transform visited. The descent does not stop at nodes already
    // stale, since their versions must change too.
    version = ++poseCounter;
    worldDirty = true;
    for (Transform* c : childList) c->MarkMoved();
}

void Transform::SetLocalPosition(const glm::vec3& p) {
    localPos = p;
    MarkMoved();
}

void Transform::SetLocalRotation(const glm::quat& q) {
    localRot = glm::normalize(q);
    MarkMoved();
}

void Transform::SetLocalScale(const glm::vec3& s) {
    localScl = s;
    MarkMoved();
}

const glm::mat4& Transform::localToWorldMatrix() const {
    if (worldDirty) {
        glm::mat4 local = glm::translate(glm::mat4(1.f), localPos) * glm::mat4_cast(localRot) *
                          glm::scale(glm::mat4(1.f), localScl);
        // A stale parent is rebuilt first by the same call. This relies on MarkMoved reaching all
        // descendants: a node still marked clean returns its cache without looking up.
        worldMatrix = parentTransform ? parentTransform->localToWorldMatrix() * local : local;
        worldDirty = false;
    }
    return worldMatrix;
}

glm::vec3 Transform::position() const {
    if (!parentTransform) return localPos;
    return glm::vec3(localToWorldMatrix()[3]);
}

glm::quat Transform::rotation() const {
    return parentTransform ? parentTransform->rotation() * localRot : localRot;
}

glm::vec3 Transform::lossyScale() const {
    // Multiplies axis by axis without regard to rotation, so under a turned, unevenly scaled
    // parent it is an approximation.
    return parentTransform ? parentTransform->lossyScale() * localScl : localScl;
}

void Transform::SetPosition(const glm::vec3& p) {
    SetLocalPosition(parentTransform ? parentTransform->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(const glm::quat& q) {
    SetLocalRotation(parentTransform ? glm::inverse(parentTransform->rotation()) * q : q);
}

void Transform::SetPositionAndRotation(const glm::vec3& p, const glm::quat& q) {
    SetRotation(q);
    SetPosition(p);
}

void Transform::Translate(const glm::vec3& delta, bool worldSpace) {
    // A local delta is turned but not scaled: under a parent of scale 2, (0,0,1) still moves one
    // world unit, which is 0.5 in localPos.
    SetPosition(position() + (worldSpace ? delta : TransformDirection(delta)));
}

void Transform::Rotate(const glm::vec3& eulerDegrees, bool worldSpace) {
    const glm::quat r = EulerToQuat(eulerDegrees);
    // Multiplying on the left turns about the world axes, on the right about the object's own.
    if (worldSpace)
        SetRotation(r * rotation());
    else
        SetLocalRotation(localRot * r);
}

void Transform::LookAt(const glm::vec3& worldPoint, const glm::vec3& worldUp) {
    const glm::vec3 dir = worldPoint - position();
    // Closer than a millionth of a unit there is no usable direction, and the rotation stays.
    if (glm::dot(dir, dir) < 1e-12f) return;
    // quatLookAtLH: +z looks along dir in our left-handed world.
    SetRotation(glm::quatLookAtLH(glm::normalize(dir), worldUp));
}

glm::vec3 Transform::TransformPoint(const glm::vec3& p) const { return glm::vec3(localToWorldMatrix() * glm::vec4(p, 1.f)); }

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
    return glm::vec3(glm::inverse(localToWorldMatrix()) * glm::vec4(p, 1.f));
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parentTransform) return;
    // IsChildOf counts the transform itself, so this also refuses parenting to itself.
    if (newParent && newParent->IsChildOf(this)) {
        Log::Error("Core: cannot parent '{}' under its own descendant '{}'", name(), newParent->name());
        return;
    }
    if (newParent && newParent->gameObject()->isTemplate() != gameObject()->isTemplate()) {
        Log::Error("Core: cannot parent '{}' across a template boundary", name());
        return;
    }
    // Read while the old parent is still linked, because these climb the chain.
    const glm::vec3 worldPos = position();
    const glm::quat worldRot = rotation();
    const glm::vec3 worldScale = lossyScale();
    if (parentTransform) {
        auto& siblings = parentTransform->childList;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    parentTransform = newParent;
    if (newParent) newParent->childList.push_back(this);
    if (worldPositionStays) {
        const glm::vec3 parentScale = newParent ? newParent->lossyScale() : glm::vec3(1.f);
        // World scale 2 under a parent scale of 4 gives 0.5 on that axis; a zero parent scale
        // gives 0 instead of a division by zero.
        localScl = glm::vec3(parentScale.x != 0 ? worldScale.x / parentScale.x : 0.f,
                             parentScale.y != 0 ? worldScale.y / parentScale.y : 0.f,
                             parentScale.z != 0 ? worldScale.z / parentScale.z : 0.f);
        worldDirty = true;
        localRot = newParent ? glm::normalize(glm::inverse(newParent->rotation()) * worldRot) : worldRot;
        localPos = newParent ? newParent->InverseTransformPoint(worldPos) : worldPos;
    }
    // Needed when the local pose is kept too, as the new parent changes the world pose.
    MarkMoved();
    GameObject* go = gameObject();
    if (go) go->UpdateActive(newParent ? newParent->gameObject()->activeInHierarchy() : true);
}

// Clears the links on both sides and nothing else: unlike SetParent, it raises no version and
// updates no active state.
void Transform::Unlink() {
    if (parentTransform) {
        auto& siblings = parentTransform->childList;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    parentTransform = nullptr;
    for (Transform* c : childList) c->parentTransform = nullptr;
    childList.clear();
}

Transform* Transform::Find(std::string_view path) const {
    const size_t slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (Transform* c : childList) {
        if (c->name() != head) continue;
        if (slash == std::string_view::npos) return c;
        // Siblings may share a name, so a miss inside one goes on to the next: with two children
        // "a", "a/b" is found even if just the second holds "b".
        if (Transform* found = c->Find(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parentTransform) t = t->parentTransform;
    return t;
}

bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parentTransform)
        if (t == other) return true;
    return false;
}

int Transform::GetSiblingIndex() const {
    if (!parentTransform) return 0;
    const auto& s = parentTransform->childList;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

DRAVIK_TYPE(Transform)

}  // namespace dravik
