// engine/core/transform.h
//
// Position, rotation and scale of a GameObject, local to its parent. World
// values are cached and recomputed when the object or an ancestor moved.
// Euler angles are degrees applied z, then x, then y (left-handed world:
// +x right, +y up, +z forward).
#pragma once

#include "engine/core/component.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <vector>

namespace dravik {

glm::quat EulerToQuat(const glm::vec3& degrees);
glm::vec3 QuatToEuler(const glm::quat& q);  // each angle in [0, 360)

class Transform final : public Component {
    DRAVIK_COMPONENT(Transform, Component)
public:
    // Local pose.
    const glm::vec3& localPosition() const { return localPos; }
    const glm::quat& localRotation() const { return localRot; }
    const glm::vec3& localScale() const { return localScl; }
    glm::vec3 localEulerAngles() const { return QuatToEuler(localRot); }
    void SetLocalPosition(const glm::vec3& p);
    void SetLocalRotation(const glm::quat& q);
    void SetLocalEulerAngles(const glm::vec3& degrees) { SetLocalRotation(EulerToQuat(degrees)); }
    void SetLocalScale(const glm::vec3& s);

    // World pose.
    glm::vec3 position() const;
    glm::quat rotation() const;
    glm::vec3 eulerAngles() const { return QuatToEuler(rotation()); }
    glm::vec3 lossyScale() const;
    void SetPosition(const glm::vec3& p);
    void SetRotation(const glm::quat& q);
    void SetEulerAngles(const glm::vec3& degrees) { SetRotation(EulerToQuat(degrees)); }
    void SetPositionAndRotation(const glm::vec3& p, const glm::quat& q);

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }

    void Translate(const glm::vec3& delta, bool worldSpace = false);
    void Rotate(const glm::vec3& eulerDegrees, bool worldSpace = false);
    void LookAt(const glm::vec3& worldPoint, const glm::vec3& worldUp = {0, 1, 0});

    glm::vec3 TransformPoint(const glm::vec3& p) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
    glm::vec3 TransformDirection(const glm::vec3& d) const { return rotation() * d; }
    glm::vec3 InverseTransformDirection(const glm::vec3& d) const { return glm::inverse(rotation()) * d; }

    const glm::mat4& localToWorldMatrix() const;
    glm::mat4 worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

    // Hierarchy. With worldPositionStays the world pose is kept, else the local one.
    Transform* parent() const { return parentTransform; }
    void SetParent(Transform* newParent, bool worldPositionStays = true);
    const std::vector<Transform*>& children() const { return childList; }
    int childCount() const { return static_cast<int>(childList.size()); }
    Transform* GetChild(int i) const { return childList.at(static_cast<size_t>(i)); }
    Transform* Find(std::string_view path) const;  // "a/b/c" among descendants
    Transform* root();
    bool IsChildOf(const Transform* other) const;  // self counts
    int GetSiblingIndex() const;

    // Raised (to a process-wide counter value) whenever this pose or an
    // ancestor's changes, so the physics and render layers can tell what moved.
    uint64_t poseVersion() const { return version; }
    // The newest version handed out to any transform: unchanged means nothing moved.
    static uint64_t latestPoseVersion();

    static void Reflect(Reflector<Transform>& r);

private:
    friend class Scene;
    friend class Instantiator;
    friend class SceneLoader;
    friend class Templates;
    void MarkMoved();
    void Unlink();  // leaves parent and children without hooks (deletion)
    void AttachChild(Transform* child) { childList.push_back(child), child->parentTransform = this; }

    glm::vec3 localPos{0.f};
    glm::quat localRot{1.f, 0.f, 0.f, 0.f};
    glm::vec3 localScl{1.f};
    Transform* parentTransform = nullptr;
    std::vector<Transform*> childList;
    mutable glm::mat4 worldMatrix{1.f};
    mutable bool worldDirty = true;
    uint64_t version = 0;
};

}  // namespace dravik
