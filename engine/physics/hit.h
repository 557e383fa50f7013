// engine/physics/hit.h
//
// What the physics layer hands back: ray hits, contact points and the
// Collision record of the contact callbacks. Plain values; the pointers name
// live components and stay valid until the end of the frame.
#pragma once
#include <glm/vec3.hpp>

#include <vector>

namespace dravik {

class Collider;
class Rigidbody;
class Transform;
class GameObject;

struct RaycastHit {
    glm::vec3 point{0.f};
    glm::vec3 normal{0.f};  // faces the ray's origin
    float distance = 0.f;   // metres from the origin along the ray
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;  // the body the collider belongs to, if any
    Transform* transform = nullptr;  // the collider's transform
};

struct ContactPoint {
    glm::vec3 point{0.f};
    glm::vec3 normal{0.f};  // points away from the other collider, towards the receiver
};

// Handed to OnCollisionEnter/Stay/Exit; it describes the other side.
class Collision {
public:
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    GameObject* gameObject = nullptr;
    std::vector<ContactPoint> contacts;  // empty on Exit
    // The receiver's velocity minus the other's at the contact, taken before
    // the step's solver ran, so an impact shows its approach speed.
    glm::vec3 relativeVelocity{0.f};
    glm::vec3 impulse{0.f};  // total impulse the solver applied this step (N s)
};

enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };

}  // namespace dravik
