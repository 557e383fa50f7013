// engine/render/render_backend.h
//
// What the render system hands a backend: only state changes that differ
// from the last ones (the system elides repeats), then draws. The GL backend
// turns them into GL calls; the null backend counts them.
#pragma once

#include "engine/core/mesh.h"
#include "engine/render/material.h"
#include "engine/render/rect.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <memory>
#include <span>

namespace dravik {

class Camera;

struct LightData {
    int kind = 0;  // 0 none, 1 point, 2 spot
    glm::vec3 position{0.f};
    glm::vec3 direction{0.f, 0.f, 1.f};
    glm::vec3 color{0.f};
    float range = 10.f;
    float cosHalfAngle = 0.f;
};

struct CameraSetup {
    const Camera* camera = nullptr;
    Rect viewport;  // pixels from the bottom left
    glm::mat4 view{1.f}, projection{1.f};
    glm::vec3 eye{0.f};
    bool clearColor = false, clearDepth = false, drawSky = false;
    glm::vec4 background{0.f};
    glm::vec4 skyTint{0.5f};
    // Frame-wide lighting, the same for every draw of this camera.
    glm::vec3 sunDirection{0.f, -1.f, 0.f};  // towards where light travels
    glm::vec3 sunColor{0.f};
    glm::vec3 ambient{0.2f};
    bool fog = false;
    int fogMode = 0;
    glm::vec4 fogColor{0.5f};
    float fogDensity = 0.f, fogStart = 0.f, fogEnd = 300.f;
};

// One textured, coloured rectangle of a GUI in screen pixels from the top
// left; `clip` bounds what is drawn of it (also top left).
struct UiQuad {
    Rect rect;
    glm::vec4 uv{0, 0, 1, 1};  // u0, v0 (bottom), u1, v1 (top)
    glm::vec4 color{1.f};
    const Texture2D* texture = nullptr;  // white when null
    Rect clip;
    float shear = 0.f;  // x offset of the top edge, pixels (slanted italics)
};

class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    virtual void BeginFrame(int width, int height) = 0;
    virtual void BeginCamera(const CameraSetup& setup) = 0;
    virtual void BindShader(const Shader& shader) = 0;
    virtual void BindMaterial(const Material& material) = 0;
    // False when the mesh cannot be drawn (refused at upload).
    virtual bool BindMesh(const Mesh& mesh) = 0;
    virtual void DrawSubmesh(const Mesh& mesh, int submesh, const glm::mat4& model,
                             const std::array<LightData, 4>& lights) = 0;
    virtual void DrawUi(std::span<const UiQuad> quads) = 0;
    virtual void EndFrame() = 0;
};

// Counts what it is asked to do; keeps nothing on a GPU.
class NullBackend final : public RenderBackend {
public:
    void BeginFrame(int, int) override {}
    void BeginCamera(const CameraSetup&) override { ++cameras; }
    void BindShader(const Shader&) override { ++shaderBinds; }
    void BindMaterial(const Material&) override { ++materialBinds; }
    bool BindMesh(const Mesh& mesh) override;
    void DrawSubmesh(const Mesh&, int, const glm::mat4&, const std::array<LightData, 4>&) override { ++draws; }
    void DrawUi(std::span<const UiQuad> quads) override { uiQuads += static_cast<int>(quads.size()); }
    void EndFrame() override {}
    int cameras = 0, shaderBinds = 0, materialBinds = 0, meshBinds = 0, draws = 0, uiQuads = 0;
};

std::unique_ptr<RenderBackend> CreateGlBackend();

}  // namespace dravik
