// engine/physics/physics.h
//
// Ray, sweep and overlap queries against the one physics world, its gravity
// and the layer table. Queries never allocate when the caller passes a result
// buffer; a query with a zero or non-finite direction, a distance <= 0 or an
// empty mask returns no hit.
#pragma once
#include "engine/physics/hit.h"
#include "engine/physics/layers.h"

#include <glm/vec3.hpp>

#include <span>
#include <string>

namespace dravik {

struct RayQuery {
    glm::vec3 origin{};
    glm::vec3 direction{0, 0, 1};  // need not be normalised
    float maxDistance = 1000.f;    // metres
    LayerMask layers = LayerMask::All();
    bool hitTriggers = false;
};

class Physics {
public:
    static bool Raycast(const RayQuery& q, RaycastHit& hit);
    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                        float maxDistance = 1000.f, LayerMask layers = LayerMask::All());
    // One hit per collider (its nearest), nearest first; returns hits written.
    static int RaycastAll(const RayQuery& q, std::span<RaycastHit> out);
    // A sphere of `radius` swept along the ray; the first collider it touches.
    static bool SphereCast(const RayQuery& q, float radius, RaycastHit& hit);
    // Colliders whose shapes touch the sphere, ordered by creation; returns
    // how many were written.
    static int OverlapSphere(const glm::vec3& center, float radius, std::span<Collider*> out,
                             LayerMask layers = LayerMask::All(), bool hitTriggers = false);

    static glm::vec3 gravity();
    static void SetGravity(const glm::vec3& g);

    static void IgnoreLayerCollision(int a, int b, bool ignore = true) { Layers::IgnoreLayerCollision(a, b, ignore); }
    static bool GetIgnoreLayerCollision(int a, int b) { return Layers::GetIgnoreLayerCollision(a, b); }
    static const std::string& LayerToName(int layer) { return Layers::LayerToName(layer); }
    static int NameToLayer(const std::string& name) { return Layers::NameToLayer(name); }

    // One fixed step of the world and its callbacks, as the frame runs it
    // (benchmarks and tools that drive the world without frames).
    static void Simulate(float seconds);
    // A fresh world: every collider and body is taken out and put back, so
    // two runs in one process start from the same state (tests).
    static void ResetWorld();
};

}  // namespace dravik
