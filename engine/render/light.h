// engine/render/light.h
//
// A light: directional (the sun), point or spot. Each object is lit by one
// directional light and the four nearest other lights; no shadows.
#pragma once

#include "engine/core/component.h"

#include <glm/vec4.hpp>

#include <vector>

namespace dravik {

enum class LightType { Spot, Directional, Point };

class Light final : public Component {
    DRAVIK_COMPONENT(Light, Component)
public:
    LightType type = LightType::Directional;  // "lightType" in scene files ("type" names the component)
    glm::vec4 color{1.f};
    float intensity = 1.f;
    float range = 10.f;      // metres, point and spot
    float spotAngle = 30.f;  // degrees, full cone

    void OnEnable() override;
    void OnDisable() override;
    // Every enabled light of the running scene, in the order they were enabled.
    static const std::vector<Light*>& Enabled();
    static void Reflect(Reflector<Light>& r);
};

}  // namespace dravik
