// CPU of one frame's culling, sorting and submission of 400 chunk meshes
// (two submeshes, three materials) on the counting backend. With
// DRAVIK_BENCH_GL=1 and a display (Xvfb) the same frame goes to real GL.
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/render/window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace dravik {
namespace {

MeshPtr ChunkLike() {
    auto mesh = std::make_shared<Mesh>();
    // Fills 16 columns by 4 rows, so box 35 lies at x = 3, z = 2. Submesh 0 is opaque; submesh 1
    // lies one unit higher with alpha 0.6.
    for (int i = 0; i < 64; ++i) {
        Primitives::AddBox(*mesh, 0, {i % 16, 0, i / 16}, {1, 1, 1}, {1, 1, 1, 1});
        Primitives::AddBox(*mesh, 1, {i % 16, 1, i / 16}, {1, 1, 1}, {0.5f, 0.8f, 1, 0.6f});
    }
    return mesh;
}

void Build() {
    GameObject* cam = GameObject::Create("Camera");
    cam->tag = "MainCamera";
    cam->transform()->SetPosition({160, 60, -40});
    // The chunks form a 20 x 20 grid with a spacing of 16, about 320 units a side, so this aims at
    // its middle.
    cam->transform()->LookAt({160, 0, 160});
    cam->AddComponent<Camera>()->farClipPlane = 500;
    const MaterialPtr solidA = std::make_shared<Material>(Shader::Find("Diffuse"));
    // A second material on the same shader, so that switching between solid materials need not
    // mean switching shaders.
    const MaterialPtr solidB = std::make_shared<Material>(Shader::Find("Diffuse"));
    const MaterialPtr water = std::make_shared<Material>(Shader::Find("Transparent/Diffuse"));
    for (int i = 0; i < 400; ++i) {
        GameObject* chunk = GameObject::Create("Chunk");
        chunk->transform()->SetPosition({(i % 20) * 16.f, 0, (i / 20) * 16.f});
        // ChunkLike builds a new mesh for each chunk, so the 400 renderers share none.
        chunk->AddComponent<MeshFilter>()->mesh = ChunkLike();
        // One material per submesh, in order. The solid one alternates with the chunk index, so
        // creation order is the worst case for material changes.
        chunk->AddComponent<MeshRenderer>()->materials = {i % 2 ? solidA : solidB, water};
    }
    Frame::Step();
}

void BM_DrawSubmit400ChunkMeshes(benchmark::State& state) {
    // Only the presence of the variable counts, so even a value of 0 selects real GL.
    const bool gl = std::getenv("DRAVIK_BENCH_GL") != nullptr;
    Screen::SetResolution(1280, 720);
    if (gl) {
        std::string error;
        if (!Window::Open(1280, 720, "bench", error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    } else {
        RenderSystem::SetBackend(nullptr);
    }
    Build();
    RenderSystem::RenderFrame();  // uploads once
    for (auto _ : state) {
        RenderSystem::RenderFrame();
        if (gl) Window::Present();
    }
    const RenderStats& s = RenderSystem::Stats();
    // The figures are copied into the counters before ResetAll tears the scene down.
    state.counters["draws"] = s.drawCalls;
    state.counters["materialBinds"] = s.materialBinds;
    state.counters["shaderBinds"] = s.shaderBinds;
    state.counters["meshBinds"] = s.meshBinds;
    state.counters["culled"] = s.culled;
    Frame::ResetAll();
    if (gl) Window::Close();
}
// The minimum is taken across repetitions, as the run least disturbed by other load on the
// machine.
BENCHMARK(BM_DrawSubmit400ChunkMeshes)->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace
}  // namespace dravik
