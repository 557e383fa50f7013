// characters/projectiles/projectile_move.h
//
// A bullet tracer: a streak that flies straight along its forward axis and
// goes after two seconds. Only a look: the shot itself is a ray. Every peer
// moves its copy; the owner's removal takes it off them all.
#pragma once

#include "engine/core/component.h"
#include "engine/core/fields.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <string_view>

namespace dravik {

class NetworkView;

class ProjectileMove : public Component {
    DRAVIK_COMPONENT(ProjectileMove, Component)
public:
    float Speed = 100.f;  // metres per second

    static constexpr float kLifeTime = 2.f;  // seconds
    static constexpr int kGroup = 0;         // network group of scene objects

    static void Reflect(Reflector<ProjectileMove>& r);
    void Start() override;
    void Update() override;
    void FixedUpdate() override;

    // Creates a tracer from a template, offline locally, networked on every
    // peer in group 0 and owned by this one. Null when it cannot be made.
    static ProjectileMove* Fire(std::string_view templateName, const glm::vec3& position, const glm::quat& rotation);

private:
    Ref<NetworkView> networkViewer;
    float startTime = 0.f;
};

}  // namespace dravik
