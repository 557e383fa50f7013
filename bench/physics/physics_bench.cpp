// Chunk collider rebuilds, rays over a 9 x 9 chunk world and a crowd of
// walking characters: the physics costs the voxel world pays every frame.
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/voxel_surface.h"
#include "engine/physics/walking_motor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace dravik {
namespace {

constexpr int kSide = 16;
constexpr int kChunks = 9;  // per side

int Height(int wx, int wz) {
    return 7 + static_cast<int>(std::lround(2.5 * std::sin(wx * 0.21) + 2.0 * std::cos(wz * 0.17)));
}

// `dig` removes the topmost block of column (8, 8). In chunk (4, 4) the height there is 10, so the
// block at y = 9 goes.
Mesh TerrainChunk(int cx, int cz, bool dig) {
    return VoxelSurface::Blocks(kSide, [=](int x, int y, int z) {
        if (dig && x == 8 && z == 8 && y == Height(cx * kSide + x, cz * kSide + z) - 1) return false;
        return y < Height(cx * kSide + x, cz * kSide + z);
    });
}

// A fresh engine with 81 terrain chunks; returns their colliders.
std::vector<MeshCollider*> ChunkWorld() {
    Frame::ResetAll();
    Time::SetManualClock(true);
    Time::SetFixedDeltaTime(0.02f);
    Physics::ResetWorld();
    std::vector<MeshCollider*> chunks;
    for (int cx = 0; cx < kChunks; ++cx)
        for (int cz = 0; cz < kChunks; ++cz) {
            // Chunks are stored with cz running fastest, so chunk (cx, cz) has index cx * 9 + cz.
            // Index 40 is therefore chunk (4, 4).
            GameObject* o = GameObject::Create("Chunk");
            o->transform()->SetPosition({static_cast<float>(cx * kSide), 0, static_cast<float>(cz * kSide)});
            MeshCollider* m = o->AddComponent<MeshCollider>();
            const Mesh mesh = TerrainChunk(cx, cz, false);
            m->SetMesh(&mesh);
            chunks.push_back(m);
        }
    return chunks;
}

void BM_MeshColliderRebuild(benchmark::State& state, bool checkerboard) {
    std::vector<MeshCollider*> chunks = ChunkWorld();
    MeshCollider* edited = chunks[40];  // the middle one
    // Both meshes are built before the timing starts, so only SetMesh is measured. The terrain
    // pair differs by one block, like a player digging and refilling it; the checkerboard pair has
    // equal content.
    const Mesh meshes[2] = {checkerboard ? VoxelSurface::Checkerboard(kSide) : TerrainChunk(4, 4, true),
                            checkerboard ? VoxelSurface::Checkerboard(kSide) : TerrainChunk(4, 4, false)};
    Physics::Simulate(0.02f);
    int i = 0;
    for (auto _ : state) {
        // The lowest bit of the counter alternates between the two meshes, so consecutive calls
        // pass different ones.
        edited->SetMesh(&meshes[i++ & 1]);
        benchmark::ClobberMemory();
    }
    state.counters["triangles"] = static_cast<double>(edited->triangleCount());
    state.counters["shape_triangles"] = static_cast<double>(edited->shapeTriangleCount());
    Frame::ResetAll();
}
BENCHMARK_CAPTURE(BM_MeshColliderRebuild, TerrainChunk, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MeshColliderRebuild, Checkerboard, true)->Unit(benchmark::kMicrosecond);

void BM_Raycast_ChunkWorld9x9(benchmark::State& state, float reach) {
    ChunkWorld();
    Physics::Simulate(0.02f);
    constexpr int kRays = 10000;
    std::vector<RayQuery> rays(kRays);
    // A fixed seed gives each run the same rays, which keeps results comparable.
    Random::InitState(7);
    const float extent = static_cast<float>(kChunks * kSide);
    for (RayQuery& q : rays) {
        q.origin = {Random::Range(0.f, extent), Random::Range(11.f, 14.f), Random::Range(0.f, extent)};
        // The y component is negative throughout, so every ray points downwards and none has a
        // zero direction. The vectors are not normalised here.
        q.direction = {Random::Range(-1.f, 1.f), Random::Range(-1.f, -0.1f), Random::Range(-1.f, 1.f)};
        q.maxDistance = reach;
    }
    int hits = 0;
    for (auto _ : state) {
        for (const RayQuery& q : rays) {
            RaycastHit hit;
            hits += Physics::Raycast(q, hit) ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(hits);
    // The inverted rate gives seconds divided by iterations * kRays * 1e-9, which is nanoseconds
    // per ray. A pass over all rays in 5 ms gives 0.005 / 0.00001 = 500.
    state.counters["ns_per_ray"] = benchmark::Counter(kRays * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                                        benchmark::Counter::kInvert);
    Frame::ResetAll();
}
BENCHMARK_CAPTURE(BM_Raycast_ChunkWorld9x9, Reach5m, 5.f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Raycast_ChunkWorld9x9, Weapon100m, 100.f)->Unit(benchmark::kMillisecond);

void BM_CharacterControllers_Step(benchmark::State& state) {
    ChunkWorld();
    const int count = static_cast<int>(state.range(0));
    std::vector<WalkingMotor*> motors;
    for (int i = 0; i < count; ++i) {
        GameObject* o = GameObject::Create("Walker");
        // Rows of 20 walkers, 5 units apart. Walker 45 starts at x = 45, z = 30, and 200 walkers
        // reach x = 115, z = 65, well inside the 144-unit world.
        const float x = 20.f + 5.f * static_cast<float>(i % 20), z = 20.f + 5.f * static_cast<float>(i / 20);
        // Height never exceeds 12, so at 14 the walkers start above the terrain.
        o->transform()->SetPosition({x, 14.f, z});
        o->AddComponent<CharacterController>();
        motors.push_back(o->AddComponent<WalkingMotor>());
    }
    // 50 steps of 0.02 s are one simulated second, kept out of the timing.
    for (int i = 0; i < 50; ++i) Frame::Step(Time::fixedDeltaTime());  // land first
    int step = 0;
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            // Each walker has its own heading, which turns by 0.02 radians a step. Sine and cosine
            // make it a horizontal vector of length 1.
            const float a = 0.02f * static_cast<float>(step) + static_cast<float>(i);
            motors[static_cast<size_t>(i)]->inputMoveDirection = {std::sin(a), 0, std::cos(a)};
            // Each walker asks to jump once in 97 steps. The offset by `i` spreads the jumps, so
            // with 200 walkers two or three fall on any step.
            motors[static_cast<size_t>(i)]->inputJump = (step + i) % 97 == 0;
        }
        Frame::Step(Time::fixedDeltaTime());
        ++step;
    }
    // Inverted rate again: a 2 ms step with 200 walkers gives 0.002 / 0.0002 = 10 microseconds
    // each.
    state.counters["us_per_controller"] = benchmark::Counter(
        count * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    Frame::ResetAll();
}
BENCHMARK(BM_CharacterControllers_Step)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dravik
