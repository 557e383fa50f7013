// The chunk lifecycle at full size: the chunk_walk world filled around a
// player standing still, in real headless frames on the real clock; the same
// generation and meshing in a plain loop; and what a loaded chunk costs in
// memory once the fill is done.
#include "engine/core/application.h"
#include "engine/core/core_types.h"
#include "engine/core/file.h"
#include "engine/core/frame.h"
#include "engine/core/level.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/stopwatch.h"
#include "engine/core/time.h"
#include "engine/physics/physics_types.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_types.h"
#include "meshing/chunk_mesh_creator.h"
#include "meshing/meshing_types.h"
#include "world/chunk.h"
#include "world/chunk_data_files.h"
#include "world/chunk_loader.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/world_types.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace dravik {
namespace {

// What one fill cost. The defaults double as the failure result: if the level does not load,
// RunFill returns them with whole still false.
struct Fill {
    double ms = 0;
    int frames = 0;
    int framesOver = 0;
    double worstOverMs = 0;
    bool whole = false;
};

// Tells whether the world around origin has come to rest. The cheap queue checks run first, so the
// walk over all chunks happens only once nothing is pending. Fresh or Empty chunks are let through
// without a render mesh; without that exemption they would hold the fill open until the frame cap.
bool FillDone(const Index& origin) {
    if (!ChunkManager::Done || ChunkManager::SpawnQueue || !ChunkManager::ChunkUpdateQueue.empty()) return false;
    if (ChunkManager::MissingAround(origin) != 0) return false;
    for (const auto& [index, chunk] : ChunkManager::Chunks)
        if (!chunk->Fresh && !chunk->Empty && !chunk->HasRenderMesh()) return false;
    return true;
}

// A fresh chunk_walk scene in an empty data folder, its player held still.
Fill RunFill(const std::string& data) {
    // Starting from an empty folder means no chunk data left by an earlier iteration can stand in
    // for generation.
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    Frame::ResetAll();
    Clock::UseRealClock();
    Application::SetDataPath(data);
    Application::isHeadless = true;
    RegisterCoreTypes();
    RegisterRenderTypes();
    RegisterPhysicsTypes();
    RegisterWorldTypes();
    RegisterMeshingTypes();
    Fill f;
    if (!Level::LoadNow("chunk_walk")) return f;
    // Walkers are stopped before the first step, so the spawn area does not move while it is being
    // filled.
    for (PathWalker* w : Scene::FindObjectsOfType<PathWalker>()) w->SetEnabled(false);
    const double start = Clock::Now();
    Index origin;
    // The cap ends a fill that never settles; whole then comes out false and the caller still gets
    // its numbers.
    for (int i = 0; i < 20000; ++i) {
        Frame::Step(1.0 / 60.0);
        ++f.frames;
        const std::vector<ChunkLoader*> loaders = Scene::FindObjectsOfType<ChunkLoader>();
        // Until a loader has recorded a position there is no origin to test, but the frame has
        // already been counted and its time is included.
        if (loaders.empty() || !loaders[0]->LastPos) continue;
        origin = *loaders[0]->LastPos;
        if (FillDone(origin)) break;
    }
    // The clock is read before the closing check and the extra step below, so neither adds to ms
    // or frames.
    f.ms = (Clock::Now() - start) * 1000.0;
    f.whole = FillDone(origin);
    Frame::Step(1.0 / 60.0);  // the last frame's overrun is noted at the next frame step
    f.framesOver = static_cast<int>(ChunkManager::Stats.framesOverBudget);
    f.worstOverMs = ChunkManager::Stats.worstOvershootSeconds * 1000.0;
    return f;
}

// The parent folder carries the process id, so concurrent runs stay apart. Callers remove that
// parent, not just the data folder inside it. An empty TMPDIR counts as unset.
std::string DataFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/dravik-life-bench-" + std::to_string(::getpid()) + "/data";
}

void BM_FillSpawnDistance8(benchmark::State& state) {
    const std::string data = DataFolder();
    Fill last;
    for (auto _ : state) {
        last = RunFill(data);
        // Manual time leaves out folder clearing, type registration and level loading, which
        // RunFill does before it starts its clock. The counters below describe the last iteration
        // only.
        state.SetIterationTime(last.ms / 1000.0);
    }
    const double budgetMs = 1000.0 / 60.0;
    state.counters["fill_ms"] = last.ms;
    state.counters["frames"] = last.frames;
    state.counters["frames_over_share"] = last.frames ? double(last.framesOver) / last.frames : 0;
    state.counters["worst_overshoot_ms"] = last.worstOverMs;
    // Overshoot as a share of a 16.67 ms frame: 5 ms over reads as 30 percent.
    state.counters["worst_overshoot_pct"] = 100.0 * last.worstOverMs / budgetMs;
    state.counters["whole"] = last.whole;
    state.counters["chunks"] = static_cast<double>(ChunkManager::Chunks.size());
    // The chunk count has to be read before this reset takes the world down.
    Frame::ResetAll();
    std::filesystem::remove_all(std::filesystem::path(data).parent_path());
}
BENCHMARK(BM_FillSpawnDistance8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Fills once, then repeats the bare work on the same chunks. The collected pointers are borrowed
// from the registry and stay usable because no frame is stepped until the reset at the end.
void BM_GenerateAndMeshTightLoop(benchmark::State& state) {
    const std::string data = DataFolder();
    const Fill fill = RunFill(data);
    std::vector<Chunk*> generated, meshed;
    for (const auto& [index, chunk] : ChunkManager::Chunks) {
        generated.push_back(chunk);
        if (!chunk->Fresh && !chunk->Empty && chunk->HasRenderMesh()) meshed.push_back(chunk);
    }
    double loopMs = 0;
    for (auto _ : state) {
        const double start = Clock::Now();
        // Two full passes: all voxel data first, then the meshes, with no frame step or budget in
        // between.
        for (Chunk* c : generated) c->GenerateVoxelData();
        for (Chunk* c : meshed) c->gameObject()->GetComponent<ChunkMeshCreator>()->RebuildMesh();
        loopMs = (Clock::Now() - start) * 1000.0;
        state.SetIterationTime(loopMs / 1000.0);
    }
    state.counters["fill_ms"] = fill.ms;
    state.counters["loop_ms"] = loopMs;
    // Share of the fill's wall time that the bare work explains: a 2000 ms loop against a 4000 ms
    // fill gives 0.5, the rest being frame overhead and waiting.
    state.counters["loop_over_fill"] = fill.ms > 0 ? loopMs / fill.ms : 0;
    state.counters["generated"] = static_cast<double>(generated.size());
    state.counters["meshed"] = static_cast<double>(meshed.size());
    Frame::ResetAll();
    std::filesystem::remove_all(std::filesystem::path(data).parent_path());
}
BENCHMARK(BM_GenerateAndMeshTightLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

template <typename T>
size_t Bytes(const std::vector<T>& v) {
    // Capacity rather than size, since reserved but unused room is memory too. Heap storage owned
    // by the elements is not included.
    return v.capacity() * sizeof(T);
}

size_t MeshBytes(const Mesh& m) {
    size_t b = sizeof(Mesh) + Bytes(m.vertices) + Bytes(m.uv) + Bytes(m.normals) + Bytes(m.colors) + Bytes(m.submeshes);
    // Bytes(m.submeshes) covered only the inner vector headers; this adds the indices they own.
    for (const auto& s : m.submeshes) b += Bytes(s);
    return b;
}

struct ChunkBytes {
    size_t voxels = 0, objects = 0, render = 0, collider = 0, registry = 0;
    size_t Total() const { return voxels + objects + render + collider + registry; }
};

// Objects and components: the object, its transform and components at their
// own size, for the chunk and every child. Collider: the solid and no-collide
// collision meshes the builder hands over, plus Bullet's quantized BVH at two
// 16-byte nodes per triangle (the shape keeps no copy of its own).
ChunkBytes Measure(Chunk& c) {
    ChunkBytes b;
    b.voxels = Bytes(c.VoxelData);
    b.objects = sizeof(GameObject) + sizeof(Transform) + 8 * 96;  // seven components and a transform, rounded
    b.objects += c.transform()->childCount() * (sizeof(GameObject) + sizeof(Transform) + 3 * 96);
    // Without a mesh, render stays 0, which BM_ChunkMemory relies on to tell unmeshed chunks from
    // surface ones.
    if (const MeshFilter* f = c.gameObject()->GetComponent<MeshFilter>(); f && f->mesh) b.render = MeshBytes(*f->mesh);
    if (const ChunkMeshCreator* m = c.gameObject()->GetComponent<ChunkMeshCreator>()) {
        const Mesh& solid = m->SolidCollisionMesh();
        const Mesh& noCollide = m->NoCollideMesh();
        // Three indices make a triangle: 300 solid and 60 no-collide indices give 120 triangles,
        // so 3840 bytes of BVH.
        const size_t triangles = (solid.TriangleIndexCount() + noCollide.TriangleIndexCount()) / 3;
        b.collider = MeshBytes(solid) + MeshBytes(noCollide) + triangles * 2 * 16;
    }
    b.registry = sizeof(Index) + sizeof(Chunk*) + 2 * sizeof(void*);  // one hash-map node
    return b;
}

void BM_ChunkMemory(benchmark::State& state) {
    const std::string data = DataFolder();
    RunFill(data);
    ChunkBytes sum, surfaceMax;
    size_t n = 0, uniformMax = 0;
    for (auto _ : state) {
        // Cleared on each pass, so that repeating the measurement would not add the same chunks
        // twice.
        sum = {}, surfaceMax = {}, n = 0, uniformMax = 0;
        for (const auto& [index, chunk] : ChunkManager::Chunks) {
            const ChunkBytes b = Measure(*chunk);
            sum.voxels += b.voxels, sum.objects += b.objects, sum.render += b.render;
            sum.collider += b.collider, sum.registry += b.registry;
            ++n;
            // The largest chunk is tracked separately for each kind, because a mean over both
            // hides what a surface chunk costs.
            if (b.render > 0 && b.Total() > surfaceMax.Total()) surfaceMax = b;
            if (b.render == 0) uniformMax = std::max(uniformMax, b.Total());
        }
        benchmark::DoNotOptimize(sum);
    }
    // With no chunks the divisor becomes 1, so the means read 0 instead of NaN.
    const double count = n ? static_cast<double>(n) : 1;
    state.counters["chunks"] = static_cast<double>(n);
    state.counters["mean_bytes"] = static_cast<double>(sum.Total()) / count;
    state.counters["mean_voxels"] = static_cast<double>(sum.voxels) / count;
    state.counters["mean_objects"] = static_cast<double>(sum.objects) / count;
    state.counters["mean_render"] = static_cast<double>(sum.render) / count;
    state.counters["mean_collider"] = static_cast<double>(sum.collider) / count;
    state.counters["mean_registry"] = static_cast<double>(sum.registry) / count;
    state.counters["surface_max_bytes"] = static_cast<double>(surfaceMax.Total());
    state.counters["unmeshed_max_bytes"] = static_cast<double>(uniformMax);
    Frame::ResetAll();
    std::filesystem::remove_all(std::filesystem::path(data).parent_path());
}
BENCHMARK(BM_ChunkMemory)->Iterations(1);

}  // namespace
}  // namespace dravik
