// game/spectator_camera.h
//
// The level's spectator camera, on while the local player has no
// character: it eases towards a point or an object (a fallen body) and sits
// at an offset from it. With `useragdoll` it follows the body's ragdoll
// root as it tumbles, not the point where the living object fell.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"

#include <glm/vec3.hpp>

namespace dravik {

class AudioListener;
class Camera;

class SpectreCamera : public Component {
    DRAVIK_COMPONENT(SpectreCamera, Component)
public:
    glm::vec3 LookAtPosition{0.f};
    glm::vec3 PositionOffset{0.f, 2.f, 3.f};  // metres from the point looked at
    Ref<GameObject> LookAtObject;
    bool useragdoll = false;
    bool lookAtSomething = false;
    Ref<AudioListener> audioList;

    static void Reflect(Reflector<SpectreCamera>& r);
    void Awake() override;
    void Start() override;
    void Update() override;

    void Active(bool on);
    void LookingAt(const glm::vec3& p) { LookAtPosition = p; }
    void LookingAtObject(GameObject* object);
    bool IsActive() const;

private:
    // The part of the body looked at: its ragdoll root once the body has
    // found it, which it keeps after the body froze and dropped its script.
    Transform* Followed();
    Ref<Camera> camera;
    Ref<GameObject> ragdollRoot;
};

}  // namespace dravik
