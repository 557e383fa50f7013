// engine/render/render_system.h
//
// Draws the frame: every enabled camera by depth, each over the renderers its
// mask takes and its frustum holds; opaque draws sorted by shader, material
// and mesh, transparent ones back to front. Whatever each camera drew is kept
// as data, so a headless test reads the frame the window would show.
#pragma once

#include "engine/render/render_backend.h"

#include <functional>
#include <string>
#include <vector>

namespace dravik {

class GameObject;
class Renderer;

struct DrawRecord {
    const GameObject* object = nullptr;
    const Mesh* mesh = nullptr;
    int submesh = 0;
    const Material* material = nullptr;
    float distance = 0.f;  // from the camera, metres
};

struct CameraRecord {
    const Camera* camera = nullptr;
    std::vector<DrawRecord> draws;  // in submission order
    int culled = 0;                 // renderers outside the frustum
};

struct RenderStats {
    int drawCalls = 0, shaderBinds = 0, materialBinds = 0, meshBinds = 0, culled = 0;
    int64_t triangles = 0;  // submitted, over every camera
};

class RenderSystem {
public:
    // Adds the render phase to the frame (once) with the null backend.
    static void Install();
    static void SetBackend(std::unique_ptr<RenderBackend> backend);
    static RenderBackend& backend();

    // The scene part of a frame, then the overlays, then EndFrame.
    static void RenderFrame();
    // GUI layers draw after the scene by ascending order.
    static void AddOverlay(int order, std::function<void(RenderBackend&)> draw);

    static const std::vector<CameraRecord>& LastFrame() { return records; }
    static const RenderStats& Stats() { return stats; }
    // Forgets what the last frame drew (tests).
    static void Reset();

private:
    static void RenderCamera(const Camera& camera, CameraRecord& record);
    static inline std::vector<CameraRecord> records;
    static inline RenderStats stats;
};

}  // namespace dravik
