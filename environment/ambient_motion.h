// environment/ambient_motion.h
//
// Small scene scripts that keep props moving: spinners, a tornado turning
// about a pivot, a swaying camera and a sliding object. Each is a few lines;
// they share this file because they share their purpose.
#pragma once

#include "engine/core/component.h"

#include <glm/vec3.hpp>

namespace dravik {

// Spins about its up axis at 7 degrees per second while `rotate`.
class RotateObject : public Component {
    DRAVIK_COMPONENT(RotateObject, Component)
public:
    bool rotate = true;
    void Update() override;
    static void Reflect(Reflector<RotateObject>& r);
};

// Turns by Axis degrees per second, in its own frame.
class Rotation : public Component {
    DRAVIK_COMPONENT(Rotation, Component)
public:
    glm::vec3 Axis{0.f, 1.f, 0.f};
    void Update() override;
    static void Reflect(Reflector<Rotation>& r);
};

// Circles a world point about the world's up axis.
class RotateTornado : public Component {
    DRAVIK_COMPONENT(RotateTornado, Component)
public:
    float speed = 30.f;  // degrees per second
    glm::vec3 pivot{0.f, 50.f, 0.f};
    void Update() override;
    static void Reflect(Reflector<RotateTornado>& r);
};

// Rocks by Speed × sin(time) degrees every frame.
class CameraSwing : public Component {
    DRAVIK_COMPONENT(CameraSwing, Component)
public:
    glm::vec3 Speed{0.f, 0.01f, 0.f};
    void Update() override;
    static void Reflect(Reflector<CameraSwing>& r);
};

// Slides along x between -7 and 7.
class TranslateObject : public Component {
    DRAVIK_COMPONENT(TranslateObject, Component)
public:
    void Update() override;
};

// Turns t about the world up axis through pivot by degrees.
void RotateAround(Transform& t, const glm::vec3& pivot, const glm::vec3& axis, float degrees);
// Goes 0 → length → 0 as t grows, like a ball between two walls.
float PingPong(float t, float length);

}  // namespace dravik
