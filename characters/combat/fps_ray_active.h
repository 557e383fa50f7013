// characters/combat/fps_ray_active.h
//
// Turns an attack into hits: rays that pierce up to `hitmax` targets, a cone
// around the attacker, and the short look and use rays. Each hit gets the
// by-name message "OnHit" with a DamagePackage; what it landed on decides
// what that means. The query buffers are kept, so an attack allocates nothing.
#pragma once

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/physics/hit.h"
#include "engine/physics/layers.h"

#include <glm/vec3.hpp>

#include <span>
#include <string>
#include <vector>

namespace dravik {

class Collider;

class FPSRayActive : public Component {
    DRAVIK_COMPONENT(FPSRayActive, Component)
public:
    bool Sorting = false;  // kept for templates; hits are always nearest first
    std::vector<std::string> IgnoreTag{"Player"};    // rays never hit these
    std::vector<std::string> DestroyerTag{"scene"};  // a piercing ray stops at these

    // Colliders one ray reports at most (the nearest ones are kept), and
    // those one sphere reports: a 30 m blast over a built-up yard.
    static constexpr int kRayCapacity = 64;
    static constexpr int kOverlapCapacity = 2048;
    static constexpr float kReach = 3.f;          // metres of the look and use rays
    static constexpr float kShotOnceRange = 100.f;
    static constexpr int kShotOnceDamage = 50;
    static constexpr const char* kCapsuleLayer = "Character";  // walking capsules, passed by every ray

    static void Reflect(Reflector<FPSRayActive>& r);
    void Awake() override;

    // True when at least one "OnHit" was sent. `hitmax` <= 0 hits nothing.
    bool ShootRay(const glm::vec3& origin, std::span<const glm::vec3> direction, int damage, float size, int hitmax,
                  const std::string& id, const std::string& team);
    // Whether ShootRay would hit anything; sends nothing.
    bool ShootRayTest(const glm::vec3& origin, std::span<const glm::vec3> direction, int damage, float size,
                      int hitmax, const std::string& id, const std::string& team);
    // Every collider of the sphere in front of `forward` (whose length
    // scales the test against `dot`), once per collider.
    bool Overlap(const glm::vec3& origin, const glm::vec3& forward, int damage, float size, float dot,
                 const std::string& id, const std::string& team);
    bool OverlapTest(const glm::vec3& origin, const glm::vec3& forward, int damage, float size, float dot,
                     const std::string& id, const std::string& team);
    bool ShootRayOnce(const glm::vec3& origin, const glm::vec3& direction, const std::string& id,
                      const std::string& team);
    // "GetInfo", respectively "Pickup" with the acting character's object,
    // to everything within reach along the ray.
    void CheckingRay(const glm::vec3& origin, const glm::vec3& direction);
    void ActiveRay(const glm::vec3& origin, const glm::vec3& direction);

    bool tagCheck(const std::string& tag) const;  // false for an ignored tag
    bool tagDestroyerCheck(const std::string& tag) const;

private:
    // The accepted hits of one ray, nearest first, at the front of `hits`.
    int AcceptedHits(const glm::vec3& origin, const glm::vec3& direction, float size);
    bool Accepts(const RaycastHit& hit) const;
    // Whether the collider at `position` lies in the cone; zero distance does.
    static bool InCone(const glm::vec3& origin, const glm::vec3& position, const glm::vec3& forward, float dot,
                       glm::vec3& towards);
    bool SphereHits(const glm::vec3& origin, const glm::vec3& forward, int damage, float size, float dot,
                    const std::string& id, const std::string& team, bool send);
    int AllAlong(const glm::vec3& origin, const glm::vec3& direction, float length);
    LayerMask shotLayers;  // every layer but the capsules'
    std::vector<RaycastHit> hits;
    std::vector<Collider*> overlaps;
};

}  // namespace dravik
