// apps/dravik/presentation.h
//
// The scripts of the presentation scene: a slow orbit of the main camera and
// the on-screen texts with the "Quit" button that ends the game.
#pragma once

#include "engine/core/component.h"

#include <glm/vec3.hpp>

#include <string>

namespace dravik {

class OrbitCamera final : public Component {
    DRAVIK_COMPONENT(OrbitCamera, Component)
public:
    float DegreesPerSecond = 6.f;
    float Radius = 9.f;
    float Height = 4.f;
    glm::vec3 Target{0.f, 1.f, 0.f};
    void Update() override;
    static void Reflect(Reflector<OrbitCamera>& r);
};

class PresentationHud final : public Component {
    DRAVIK_COMPONENT(PresentationHud, Component)
public:
    std::string Title = "Dravik";
    std::string Caption;
    void OnGUI() override;
    static void Reflect(Reflector<PresentationHud>& r);
};

void RegisterPresentationTypes();

}  // namespace dravik
