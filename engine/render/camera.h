// engine/render/camera.h
//
// A view into the scene. Cameras draw in ascending depth, so a camera with a
// higher depth that clears only depth (the first-person hands) draws over the
// world. Screen points are pixels from the bottom left, y up.
#pragma once

#include "engine/core/component.h"
#include "engine/core/ray.h"
#include "engine/render/rect.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

namespace dravik {

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

class Camera final : public Component {
    DRAVIK_COMPONENT(Camera, Component)
public:
    float fieldOfView = 60.f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.f;
    float depth = 0.f;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    glm::vec4 backgroundColor{0.19f, 0.3f, 0.47f, 1.f};
    int64_t cullingMask = -1;  // bit per layer
    Rect rect{0, 0, 1, 1};     // viewport, fractions of the screen

    // The first enabled camera tagged "MainCamera", else null.
    static Camera* main();
    // Enabled cameras, by ascending depth (then creation order).
    static std::vector<Camera*> allCameras();
    // The same into `out`, whose storage is reused from frame to frame.
    static void GetAllCameras(std::vector<Camera*>& out);

    Rect pixelRect() const;
    float aspect() const;
    glm::mat4 projectionMatrix() const;
    glm::mat4 worldToCameraMatrix() const;

    // Screen point in pixels (z ignored) to a world ray from the near plane.
    Ray ScreenPointToRay(const glm::vec3& screenPoint) const;
    // Pixels from the bottom left; z is the distance in front of the camera (negative behind).
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    // Pixels plus a distance in front of the camera back to the world.
    glm::vec3 ScreenToWorldPoint(const glm::vec3& screenPoint) const;

    bool CullsLayer(int layer) const { return ((cullingMask >> layer) & 1) == 0; }

    void OnEnable() override;
    void OnDisable() override;

    static void Reflect(Reflector<Camera>& r);
};

}  // namespace dravik
