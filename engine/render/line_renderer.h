// engine/render/line_renderer.h
//
// A strip of points drawn as a flat ribbon turned towards the camera:
// tracers and the block outline.
#pragma once

#include "engine/render/mesh_renderer.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <vector>

namespace dravik {

class LineRenderer final : public Renderer {
    DRAVIK_COMPONENT(LineRenderer, Renderer)
public:
    std::vector<glm::vec3> positions;
    float startWidth = 0.05f, endWidth = 0.05f;
    glm::vec4 startColor{1.f}, endColor{1.f};
    bool useWorldSpace = true;
    bool loop = false;

    int positionCount() const { return static_cast<int>(positions.size()); }
    void SetPositionCount(int count) { positions.resize(static_cast<size_t>(count < 0 ? 0 : count)); }
    void SetPosition(int index, const glm::vec3& p);  // out of range is ignored
    void SetWidth(float start, float end) { startWidth = start, endWidth = end; }
    void SetColors(const glm::vec4& start, const glm::vec4& end) { startColor = start, endColor = end; }

    bool WorldBounds(Bounds& out) const override;
    const Mesh* DrawMesh(const glm::vec3& eye, glm::mat4& model) override;
    // Rebuilds the ribbon facing a viewer at `eye` into `mesh` (world space).
    void BuildRibbon(const glm::vec3& eye, Mesh& mesh) const;

    static void Reflect(Reflector<LineRenderer>& r);

    // The ribbon last built for a camera; the render system owns its contents.
    Mesh ribbon;
};

}  // namespace dravik
