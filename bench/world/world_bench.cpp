// The hot paths of the voxel world: generating a chunk, packing and
// unpacking it, reads and writes across chunk borders, and a world save.
#include "engine/core/application.h"
#include "engine/core/file.h"
#include "engine/core/frame.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "world/chunk.h"
#include "world/chunk_data_files.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/region_file.h"
#include "world/rle.h"
#include "world/terrain_generator.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/quaternion.hpp>

#include <cstdlib>
#include <ftw.h>

namespace dravik {
namespace {

constexpr int kSeed = 1234;
// With seed 1234 the surface crosses every column of this chunk (heights 16-31).
const Index kSurfaceChunk(0, 1, 0);

// A fresh engine state with a chunk template, for one benchmark.
GameObject* SetUpWorld() {
    // The resets come before the template is created, so it starts out in the cleared state and
    // nothing from an earlier benchmark in the same process carries over.
    Frame::ResetAll();
    Log::printToStderr = false;
    ChunkManager::Chunks.clear();
    ChunkDataFiles::ResetCaches();
    Engine::ChunkSideLength = 16;
    // Must stay the square of ChunkSideLength, 16 * 16 = 256; change the two together.
    Engine::SquaredSideLength = 256;
    Engine::ChunkScale = glm::vec3(1.f);
    Engine::WorldSeed = kSeed;
    Engine::SaveVoxelData = true;
    Random::InitState(7);  // the same plants and trees every run
    GameObject* t = Templates::Create("bench_chunk");
    t->AddComponent<Chunk>();
    t->AddComponent<ChunkDataFiles>();
    t->AddComponent<ExampleTerrainGeneratorWithTrees>();
    return t;
}

Chunk* Spawn(GameObject* t, const Index& at) {
    // The chunk index itself goes in as the position. glm::quat takes w first, so 1, 0, 0, 0 is no
    // rotation.
    return Instantiate(t, at.ToVector3(), glm::quat(1.f, 0.f, 0.f, 0.f))->GetComponent<Chunk>();
}

Chunk* Generated(GameObject* t, const Index& at) {
    Chunk* c = Spawn(t, at);
    // The generator is called directly, so the chunk's terrain does not wait for a frame to run.
    c->gameObject()->GetComponent<ExampleTerrainGeneratorWithTrees>()->InitializeGenerator();
    return c;
}

// Set-up and spawning stay outside the loop, while the refill with air is part of the measured
// time. The random state is seeded once before the loop, not once per pass.
void Generate(benchmark::State& state, const Index& at) {
    GameObject* t = SetUpWorld();
    Chunk* c = Spawn(t, at);
    auto* gen = c->gameObject()->GetComponent<ExampleTerrainGeneratorWithTrees>();
    for (auto _ : state) {
        // Each pass starts from air, as a new chunk does.
        std::fill(c->VoxelData.begin(), c->VoxelData.end(), kEmptyBlock);
        gen->InitializeGenerator();
        benchmark::DoNotOptimize(c->VoxelData.data());
    }
}

void BM_GenerateSurfaceChunk(benchmark::State& state) { Generate(state, kSurfaceChunk); }
// With 16 blocks to a side, chunk row 10 starts at height 160, far above the surface at 16-31; row
// -2 in the next benchmark lies wholly below it.
void BM_GenerateAirChunk(benchmark::State& state) { Generate(state, {0, 10, 0}); }
void BM_GenerateGroundChunk(benchmark::State& state) { Generate(state, {0, -2, 0}); }
BENCHMARK(BM_GenerateSurfaceChunk);
BENCHMARK(BM_GenerateAirChunk);
BENCHMARK(BM_GenerateGroundChunk);

void BM_RleEncodeSurfaceChunk(benchmark::State& state) {
    GameObject* t = SetUpWorld();
    const Chunk* c = Generated(t, kSurfaceChunk);
    std::u16string data;
    // Reserved before timing starts, so the string can hold up to 8192 code units without growing
    // inside the loop.
    data.reserve(8192);
    for (auto _ : state) {
        ChunkDataFiles::CompressData(*c, data);
        benchmark::DoNotOptimize(data.data());
    }
    std::vector<std::u16string> region(kRegionSlots);
    region[0] = data;
    state.counters["code_units"] = static_cast<double>(data.size());
    // Only slot 0 is filled, so subtracting the size of an empty region leaves the bytes this one
    // chunk adds.
    state.counters["region_bytes"] = static_cast<double>(EncodeRegion(region).size() - EmptyRegionBytes().size());
}
BENCHMARK(BM_RleEncodeSurfaceChunk);

void BM_RleDecodeSurfaceChunk(benchmark::State& state) {
    GameObject* t = SetUpWorld();
    const Chunk* source = Generated(t, kSurfaceChunk);
    const std::u16string data = ChunkDataFiles::CompressData(*source);
    // A second chunk takes the decoded blocks, so the source stays as generated and each pass
    // overwrites the same target.
    Chunk* target = Spawn(t, {5, 5, 5});
    for (auto _ : state) {
        ChunkDataFiles::DecompressData(*target, data);
        benchmark::DoNotOptimize(target->VoxelData.data());
    }
    state.counters["code_units"] = static_cast<double>(data.size());
}
BENCHMARK(BM_RleDecodeSurfaceChunk);

// 3 x 3 x 3 linked chunks and fixed pseudo-random places in [-S, 2S) around the centre.
struct Grid {
    // Not owned: it points into the world that MakeGrid set up, so use it only until the next
    // SetUpWorld.
    Chunk* centre = nullptr;
    std::vector<Index> places;
};

Grid MakeGrid() {
    GameObject* t = SetUpWorld();
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            for (int z = -1; z <= 1; ++z) Generated(t, {x, y, z});
    // Linking waits until all 27 chunks exist; done inside the loops above, an early chunk would
    // look for neighbours not yet spawned.
    for (auto& [i, c] : ChunkManager::Chunks) c->GetNeighbors();
    Grid g;
    g.centre = ChunkManager::GetChunkComponent(0, 0, 0);
    uint32_t s = 12345;
    // A linear congruential generator that wraps at 32 bits. Its lowest bits repeat quickly, so
    // the shift drops eight of them. The remainder 0 to 47 less 16 gives -16 to 31. From 12345 the
    // first state is 87628868; shifted it is 342300, the remainder is 12 and the result -4.
    auto next = [&s] { return s = s * 1664525u + 1013904223u, static_cast<int>((s >> 8) % 48u) - 16; };
    // Braces evaluate their items left to right, so x, y and z draw in a fixed order; a
    // parenthesised constructor call would not promise that. The count must stay 4096, because the
    // benchmarks wrap their index with & 4095.
    for (int i = 0; i < 4096; ++i) g.places.push_back({next(), next(), next()});
    return g;
}

void BM_GetVoxelAcrossBorders(benchmark::State& state) {
    const Grid g = MakeGrid();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.centre->GetVoxel(g.places[i]));
        i = (i + 1) & 4095;
    }
}
BENCHMARK(BM_GetVoxelAcrossBorders);

void BM_SetVoxelAcrossBorders(benchmark::State& state) {
    const Grid g = MakeGrid();
    size_t i = 0;
    for (auto _ : state) {
        // The id depends on the place's index alone and runs from 0 to 7: place 9 gets id 1 in
        // every round.
        g.centre->SetVoxel(g.places[i], static_cast<BlockId>(i & 7), true);
        i = (i + 1) & 4095;
    }
    benchmark::ClobberMemory();
}
BENCHMARK(BM_SetVoxelAcrossBorders);

void BM_GetVoxelByPosition(benchmark::State& state) {
    const Grid g = MakeGrid();
    std::vector<glm::vec3> points;
    // Built before the loop so only the look-up is timed. Each offset is under half a block, which
    // gives the look-up fractional positions to resolve.
    for (const Index& p : g.places) points.push_back(p.ToVector3() + glm::vec3(0.3f, -0.2f, 0.1f));
    size_t i = 0;
    for (auto _ : state) {
        const auto info = Engine::PositionToVoxelInfo(points[i]);
        // A position that yields no voxel info counts as kNotLoaded, so it is still a timed
        // look-up.
        benchmark::DoNotOptimize(info ? info->GetVoxel() : kNotLoaded);
        i = (i + 1) & 4095;
    }
}
BENCHMARK(BM_GetVoxelByPosition);

// remove deletes a directory only when it is empty, so the walk needs FTW_DEPTH to visit contents
// before their folder. A nonzero result stops the walk.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

void BM_SaveWorld1000Chunks(benchmark::State& state) {
    GameObject* t = SetUpWorld();
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/dravik-bench-XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    // 20 x 50 chunks of the surface layer, as a player's surroundings are.
    for (int x = -10; x < 10; ++x)
        for (int z = -25; z < 25; ++z) Generated(t, {x, 1, z});
    size_t files = 0, bytes = 0;
    int round = 0;
    for (auto _ : state) {
        Engine::WorldPath = root + "/world" + std::to_string(round++) + "/";  // a fresh folder each time
        if (!ChunkDataFiles::SaveAllChunksInstant()) state.SkipWithError("save failed");
        state.PauseTiming();
        // Reset in each pass, so the counters describe the last save and not the sum of all five.
        // The listing and reading run with the timer paused.
        files = bytes = 0;
        for (const std::string& name : File::List(Engine::WorldPath)) {
            ++files;
            bytes += File::ReadAll(Engine::WorldPath + name)->size();
        }
        state.ResumeTiming();
    }
    state.counters["files"] = static_cast<double>(files);
    state.counters["bytes"] = static_cast<double>(bytes);
    ::nftw(root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}
// The pass count is fixed because each pass leaves its own folder, world0 to world4, on disk until
// the clean-up after the loop.
BENCHMARK(BM_SaveWorld1000Chunks)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace dravik
