// Frames of a generated, meshed world in the real window: the world_view
// scene with its camera turned to look ahead like a player's (the view that
// sees the most chunks), filled at a spawn distance of 4 and 8 chunks, then
// timed frame by frame (the whole frame: scripts, culling, GL and the swap).
// Needs a display (Xvfb); skipped without one.
//   xvfb-run -a -s "-screen 0 1280x720x24" build-release/bench/render/world_view_bench
#include "engine/core/application.h"
#include "engine/core/core_types.h"
#include "engine/core/file.h"
#include "engine/core/frame.h"
#include "engine/core/scene.h"
#include "engine/core/scene_loader.h"
#include "engine/core/time.h"
#include "engine/physics/physics_types.h"
#include "engine/render/render_system.h"
#include "engine/render/render_types.h"
#include "engine/render/screen.h"
#include "engine/render/window.h"
#include "meshing/meshing_types.h"
#include "world/chunk.h"
#include "world/chunk_loader.h"
#include "world/chunk_manager.h"
#include "world/world_types.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace dravik {
namespace {

bool Filled() {
    if (!ChunkManager::Done || ChunkManager::SpawnQueue || !ChunkManager::ChunkUpdateQueue.empty()) return false;
    for (const auto& [index, chunk] : ChunkManager::Chunks)
        if (!chunk->Fresh && !chunk->Empty && !chunk->HasRenderMesh()) return false;
    return !ChunkManager::Chunks.empty();
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The world_view scene at `distance` chunks, its camera level with the land.
bool BuildWorld(int distance, std::string& error) {
    Json doc;
    const std::string path = File::Join(Application::contentPath(), "scenes/world_view.json");
    if (!SceneLoader::ReadJsonFile(path, doc, error)) return false;
    for (Json& object : doc["objects"]) {
        if (object.value("name", "") == "World")
            for (Json& c : object["components"])
                if (c.value("type", "") == "Engine") c["lChunkSpawnDistance"] = distance;
        if (object.value("name", "") == "Viewer") object["children"][0]["rotation"] = {8, 20, 0};
    }
    std::vector<StagedTree> trees;
    if (!SceneLoader::BuildScene(doc, path, trees, error)) return false;
    for (auto& t : trees) Scene::AddTree(std::move(t.root), std::move(t.descendants));
    return true;
}

// The world of the last run stays up, so repetitions time frames, not fills.
bool Ready(int distance, std::string& error) {
    static int builtFor = -1;
    if (builtFor == distance) return true;
    // Its own data folder, gone when the program ends.
    static const struct DataFolder {
        std::string path = "/tmp/dravik-world-view-bench-" + std::to_string(getpid());
        ~DataFolder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } data;
    if (builtFor >= 0) Scene::Clear(), Window::Close(), Frame::ResetAll();
    builtFor = -1;
    std::filesystem::remove_all(data.path);
    std::filesystem::create_directories(data.path);
    Clock::UseRealClock();
    Application::SetDataPath(data.path);
    RegisterCoreTypes();
    RegisterRenderTypes();
    RegisterPhysicsTypes();
    RegisterWorldTypes();
    RegisterMeshingTypes();
    RenderSystem::Install();
    Screen::SetResolution(1280, 720);
    if (!Window::Open(1280, 720, "bench", error) || !BuildWorld(distance, error)) return false;
    for (int i = 0; i < 20000 && !Filled(); ++i) Frame::Step(1.0 / 60.0);
    for (int i = 0; i < 30; ++i) Frame::Step(1.0 / 60.0);  // uploads settle
    static const bool teardown = std::atexit([] { Scene::Clear(), Window::Close(), Frame::ResetAll(); }) == 0;  // before the statics go
    (void)teardown;
    builtFor = distance;
    return true;
}

void BM_WorldViewFrame(benchmark::State& state) {
    std::string error = "needs a display: run under xvfb-run";
    if (!std::getenv("DISPLAY") || !Ready(static_cast<int>(state.range(0)), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Every thread's CPU, the driver's rasteriser threads too: the work a frame
    // costs, which a machine busy with other things cannot hide.
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) Frame::Step(1.0 / 60.0);
    state.counters["cpuMsPerFrame"] = (ProcessCpuSeconds() - cpuBefore) * 1000.0 / static_cast<double>(state.iterations());
    const RenderStats& s = RenderSystem::Stats();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["chunks"] = static_cast<double>(ChunkManager::Chunks.size());
    state.counters["draws"] = s.drawCalls;
    state.counters["triangles"] = static_cast<double>(s.triangles);
    state.counters["culled"] = s.culled;
}
BENCHMARK(BM_WorldViewFrame)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace
}  // namespace dravik
