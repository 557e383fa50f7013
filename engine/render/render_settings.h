// engine/render/render_settings.h
//
// Scene-wide look: fog, ambient light and the sky material whose "_Tint" the
// day-night cycle drives. SceneLighting carries them in a scene file and
// applies them when the scene loads.
#pragma once

#include "engine/core/component.h"
#include "engine/render/material.h"

#include <glm/vec4.hpp>

namespace dravik {

enum class FogMode { Linear, Exponential, ExponentialSquared };

class RenderSettings {
public:
    static inline bool fog = false;
    static inline glm::vec4 fogColor{0.5f, 0.5f, 0.5f, 1.f};
    static inline FogMode fogMode = FogMode::ExponentialSquared;
    static inline float fogDensity = 0.01f;
    static inline float fogStartDistance = 0.f;
    static inline float fogEndDistance = 300.f;
    static inline glm::vec4 ambientLight{0.2f, 0.2f, 0.2f, 1.f};
    static MaterialPtr skybox;  // a "Skybox/Gradient" material; its _Tint colours the sky

    // Fog factor at a distance: 1 is clear, 0 all fog.
    static float FogFactor(float distance);
    static void Reset();
};

class SceneLighting final : public Component {
    DRAVIK_COMPONENT(SceneLighting, Component)
public:
    bool fog = false;
    glm::vec4 fogColor{0.5f, 0.5f, 0.5f, 1.f};
    FogMode fogMode = FogMode::ExponentialSquared;
    float fogDensity = 0.01f;
    float fogStartDistance = 0.f;
    float fogEndDistance = 300.f;
    glm::vec4 ambientLight{0.2f, 0.2f, 0.2f, 1.f};
    glm::vec4 skyTint{0.5f, 0.5f, 0.5f, 1.f};

    void Awake() override;
    static void Reflect(Reflector<SceneLighting>& r);
};

}  // namespace dravik
