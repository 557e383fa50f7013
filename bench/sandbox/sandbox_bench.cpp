// The block-building scene as a player meets it: a fixed seed, the fill of
// the world around a player standing still, then a scripted walk. Headless
// (null renderer) for the cost of a frame and where it goes; in the real
// window under Xvfb (llvmpipe) for frames per second.
#include "apps/shared/all_types.h"
#include "apps/shared/game_layers.h"
#include "building/spawn_hold.h"
#include "engine/core/application.h"
#include "engine/core/file.h"
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/level.h"
#include "engine/core/profiler.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/input/scripted_input.h"
#include "engine/render/screen.h"
#include "engine/render/window.h"
#include "world/chunk_manager.h"
#include "world/engine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

namespace dravik {
namespace {

constexpr double kStep = 1.0 / 60.0;
constexpr int kWalkFrames = 600;
constexpr int kMaxFillFrames = 20000;

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One process-wide set-up: types, layers, a data folder with a fixed seed.
bool Prepare(bool window, std::string& error) {
    static bool types = false, opened = false;
    if (!types) {
        char pattern[] = "/tmp/dravik-sandbox-bench-XXXXXX";
        const char* root = mkdtemp(pattern);
        if (!root) return error = "no temporary folder", false;
        Application::SetDataPath(std::string(root) + "/data");
        if (!File::CreateDirectories(std::string(root) + "/Worlds/0", &error) ||
            !File::WriteAtomic(std::string(root) + "/Worlds/0/seed", "99", &error))
            return false;
        RegisterAllTypes();
        Screen::SetResolution(1280, 720);
        Time::SetManualClock(true);
        types = true;
    }
    if (window && !opened) {
        if (!std::getenv("DISPLAY")) return error = "needs a display (scripts/bench starts Xvfb)", false;
        if (!Window::Open(1280, 720, "Dravik benchmark", error)) return false;
        opened = true;
    }
    static bool layers = false;
    if (!layers && !InstallGameLayers(false, error)) return false;
    layers = true;
    return true;
}

struct Fill {
    int frames = 0;
    double seconds = 0, worstFrame = 0;
};

// Loads the scene afresh and runs frames until every chunk of the spawn
// area around the standing player is meshed.
bool LoadAndFill(int spawnDistance, Fill& fill, std::string& error) {
    ScriptedInput::Clear();
    if (!Level::LoadNow("sandbox")) return error = "the sandbox scene does not load", false;
    if (spawnDistance > 0) Engine::ChunkSpawnDistance = spawnDistance;
    GameObject* player = GameObject::Find("Player");
    if (!player) return error = "the scene has no Player", false;
    const double start = WallSeconds();
    for (;;) {
        const double before = WallSeconds();
        Frame::Step(kStep);
        fill.worstFrame = std::max(fill.worstFrame, WallSeconds() - before);
        ++fill.frames;
        const auto* hold = player->GetComponent<SpawnHold>();
        if ((!hold || !hold->Holding()) &&
            ChunkManager::MissingAround(Engine::PositionToChunkIndex(player->transform()->position())) == 0)
            break;
        if (fill.frames >= kMaxFillFrames) return error = "the spawn area never filled", false;
    }
    fill.seconds = WallSeconds() - start;
    return true;
}

// Forward the whole time, hopping up steps and turning a little every half
// second, so the walk crosses chunk borders and the view sweeps new ground.
void ScriptWalk() {
    std::string script = "0 key_down w\n0 mouse_move 640 360\n";
    for (int f = 30, x = 640; f < kWalkFrames + 60; f += 30) {
        script += std::to_string(f) + " mouse_move " + std::to_string(x += 3) + " 360\n";
        if (f % 90 == 0) script += std::to_string(f) + " key space\n";
    }
    std::string error;
    ScriptedInput::Parse(script, "walk", error);
}

// Frames of the walk; the metres the player covers on the ground go into `walked`.
void Walk(benchmark::State& state) {
    const GameObject* player = GameObject::Find("Player");
    glm::vec3 last = player->transform()->position();
    double walked = 0;
    for (auto _ : state) {
        Frame::Step(kStep);
        const glm::vec3 now = player->transform()->position();
        walked += std::hypot(now.x - last.x, now.z - last.z);
        last = now;
    }
    state.counters["walked_m"] = walked;
}

void ReportFill(benchmark::State& state, const Fill& fill) {
    state.counters["fill_frames"] = fill.frames;
    state.counters["fill_s"] = fill.seconds;
    state.counters["fill_worst_frame_ms"] = fill.worstFrame * 1000.0;
    state.counters["budget_ms"] = 1000.0 / Engine::TargetFPS;
    state.counters["chunks"] = static_cast<double>(ChunkManager::Chunks.size());
}

void BM_SandboxFrameHeadless(benchmark::State& state) {
    std::string error;
    Application::isHeadless = true;
    Fill fill;
    if (!Prepare(false, error) || !LoadAndFill(0, fill, error)) return state.SkipWithError(error.c_str());
    ScriptWalk();
    Profiler::Enable(true);
    Profiler::ResetTotals();
    const double start = WallSeconds();
    Walk(state);
    const double frames = static_cast<double>(state.iterations());
    const double total = (WallSeconds() - start) * 1000.0 / frames;
    double sections = 0;
    for (int i = 0; i < Profiler::SectionCount(); ++i) {
        const double ms = Profiler::Seconds(i) * 1000.0 / frames;
        state.counters[Profiler::Name(i) + "_ms"] = ms;
        sections += ms;
    }
    state.counters["rest_ms"] = total - sections;
    state.counters["frame_ms"] = total;
    Profiler::Enable(false);
    ReportFill(state, fill);
}
BENCHMARK(BM_SandboxFrameHeadless)->Iterations(kWalkFrames)->Unit(benchmark::kMillisecond);

void BM_SandboxFrameLlvmpipe(benchmark::State& state) {
    std::string error;
    Application::isHeadless = false;
    Fill fill;
    if (!Prepare(true, error) || !LoadAndFill(static_cast<int>(state.range(0)), fill, error))
        return state.SkipWithError(error.c_str());
    ScriptWalk();
    const double start = WallSeconds();
    Walk(state);
    state.counters["fps"] = static_cast<double>(state.iterations()) / (WallSeconds() - start);
    state.counters["cores"] = std::thread::hardware_concurrency();
    ReportFill(state, fill);
}
BENCHMARK(BM_SandboxFrameLlvmpipe)->Arg(4)->Arg(8)->Iterations(kWalkFrames)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dravik
