// Chunk meshing against the literal reference, on a generated surface chunk,
// the worst case (a 3D checkerboard) and a buried chunk; plus the share of
// collision and the upload into the engine mesh. The builder's heap use is
// counted by a replaced operator new.
#include "bench/main/heap_count.h"
#include "engine/core/application.h"
#include "engine/core/frame.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/templates.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics_types.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "engine/render/render_types.h"
#include "meshing/chunk_mesh_creator.h"
#include "meshing/meshing_types.h"
#include "tests/meshing/naive_mesh_builder.h"
#include "world/chunk.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/terrain_generator.h"
#include "world/world_types.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <vector>

namespace dravik {
namespace {

constexpr int kSeed = 1234;
const Index kSurfaceChunk(0, 1, 0);  // with this seed the surface crosses every column

enum class Fill { surface, checkerboard, solid };

// A fresh world with the starter blocks and the chunk and its six neighbours.
Chunk* SetUpChunk(Fill fill) {
    // The engine keeps its state in statics that outlive a benchmark case, so each case resets
    // them first and sets up its templates, settings and chunks anew.
    Frame::ResetAll();
    Log::printToStderr = false;
    Application::SetContentPath(DRAVIK_CONTENT_DIR);
    RegisterWorldTypes();
    RegisterMeshingTypes();
    RegisterPhysicsTypes();
    RegisterRenderTypes();
    ChunkManager::Chunks.clear();
    Engine::ChunkSideLength = 16;
    // Kept equal to ChunkSideLength squared, 16 * 16 = 256; the checkerboard loops below also
    // count on a side of 16.
    Engine::SquaredSideLength = 256;
    Engine::ChunkScale = glm::vec3(1.f);
    Engine::WorldSeed = kSeed;
    Engine::TextureUnit = 0.125f;
    Engine::TexturePadding = 0.01f;
    Engine::ShowBorderFaces = false;
    Engine::Blocks = BlockTable::FromBlockTemplates(kStarterBlockIds);
    // Comes after the new block table is in place, so that meshing does not go on with entries
    // made from the previous case's blocks.
    MeshBlockTable::Invalidate();

    GameObject* t = Templates::Create("bench_chunk");
    t->AddComponent<Chunk>();
    t->AddComponent<ExampleTerrainGeneratorWithTrees>();
    t->AddComponent<MeshFilter>();
    t->AddComponent<MeshRenderer>()->materials.assign(2, nullptr);
    t->AddComponent<MeshCollider>();
    t->AddComponent<ChunkMeshCreator>()->Cube = Primitives::Cube();
    Chunk* centre = nullptr;
    // Pass -1 makes the chunk to be measured; the passes from 0 on make its neighbours, one step
    // away in each direction.
    for (int d = -1; d < kDirectionCount; ++d) {
        const Index at = d < 0 ? kSurfaceChunk
                               : Index(kSurfaceChunk.x + kDirectionStep[d].x, kSurfaceChunk.y + kDirectionStep[d].y,
                                       kSurfaceChunk.z + kDirectionStep[d].z);
        Chunk* c = Instantiate(t, at.ToVector3(), glm::quat(1.f, 0.f, 0.f, 0.f))->GetComponent<Chunk>();
        if (d < 0) centre = c;
    }
    // A pass of its own, because a chunk can only find neighbours that have already been
    // instantiated.
    for (auto& [i, c] : ChunkManager::Chunks) c->GetNeighbors();
    Random::InitState(kSeed);  // the same plants and trees in every run
    for (auto& [i, c] : ChunkManager::Chunks) {
        // The neighbours are filled too, so with solid the centre's outermost voxels meet dirt
        // across the chunk border as well. The checkerboard takes neither branch and is written to
        // the centre alone.
        if (fill == Fill::surface) c->gameObject()->GetComponent<ExampleTerrainGeneratorWithTrees>()->InitializeGenerator();
        if (fill == Fill::solid) std::fill(c->VoxelData.begin(), c->VoxelData.end(), kDirtBlock);
    }
    // Dirt goes where the coordinates add up to an even number: (0,0,0) is filled, (1,0,0) is not.
    // That makes 2,048 of the 4,096 voxels, no two of them sharing a face.
    if (fill == Fill::checkerboard)
        for (int x = 0; x < 16; ++x)
            for (int y = 0; y < 16; ++y)
                for (int z = 0; z < 16; ++z)
                    if ((x + y + z) % 2 == 0) centre->SetVoxelSimple(x, y, z, kDirtBlock);
    return centre;
}

// Times per chunk and per quad come out as inverted rates, printed with
// their unit (for instance "12.3us" and "14.1ns").
void Report(benchmark::State& state, size_t quads, long allocations) {
    // kIsRate divides the count by the elapsed time and kInvert turns the result over: 1,000
    // chunks in 0.0123 s are reported as 12.3us each.
    const auto perItem = static_cast<benchmark::Counter::Flags>(benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["time_per_chunk"] = benchmark::Counter(static_cast<double>(state.iterations()), perItem);
    state.counters["quads"] = static_cast<double>(quads);
    // A chunk without quads gets no time per quad, since the inverted rate would divide by zero.
    if (quads)
        state.counters["time_per_quad"] = benchmark::Counter(static_cast<double>(state.iterations() * quads), perItem);
    // A negative count means that the caller did not measure the heap, and the counter is left
    // out. The division is done in double: 5 allocations in 1,000 rebuilds show as 0.005.
    if (allocations >= 0) state.counters["heap_allocs_per_rebuild"] = static_cast<double>(allocations) / state.iterations();
}

void Fast(benchmark::State& state, Fill fill, bool colliders) {
    Chunk* c = SetUpChunk(fill);
    // Set for each case, because SetUpChunk leaves this static alone and the case before may have
    // changed it.
    Engine::GenerateColliders = colliders;
    ChunkMeshCreator* m = c->gameObject()->GetComponent<ChunkMeshCreator>();
    m->RebuildMesh();  // warms the table and the lists
    size_t quads = 0;
    // Read after the warm-up, so that the first growth of the lists is not charged to the loop.
    const long before = static_cast<long>(bench::HeapAllocations());
    for (auto _ : state) {
        m->GatherGeometry();
        // Four vertices make a quad, so 24 vertices count as 6. The size has to be read before the
        // lists are cleared.
        quads = m->Vertices.size() / 4;
        benchmark::DoNotOptimize(m->Vertices.data());
        // What the upload would leave: empty lists, storage kept.
        m->Vertices.Clear();
        m->UVs.Clear();
        for (auto& f : m->Faces) f.Clear();
        m->SolidColliderVertices.Clear();
        m->SolidColliderFaces.Clear();
        m->NoCollideVertices.Clear();
        m->NoCollideFaces.Clear();
        // The counts return to zero along with the lists, or they would no longer match when the
        // next pass starts.
        m->FaceCount = m->SolidFaceCount = m->NoCollideFaceCount = 0;
    }
    Report(state, quads, static_cast<long>(bench::HeapAllocations()) - before);
}

void Naive(benchmark::State& state, Fill fill) {
    Chunk* c = SetUpChunk(fill);
    Engine::GenerateColliders = false;
    const Mesh& cube = *Primitives::Cube();
    size_t quads = 0;
    for (auto _ : state) {
        // The result is a new object in each pass, so its allocation and release are part of the
        // time, unlike in Fast, whose lists keep their storage.
        NaiveChunkMesh out = NaiveBuildChunk(*c, 2, cube);
        quads = out.Vertices.size() / 4;
        benchmark::DoNotOptimize(out.Vertices.data());
    }
    Report(state, quads, -1);
}

void BM_MeshSurfaceChunk(benchmark::State& state) { Fast(state, Fill::surface, false); }
void BM_MeshCheckerboard(benchmark::State& state) { Fast(state, Fill::checkerboard, false); }
void BM_MeshSolidInterior(benchmark::State& state) { Fast(state, Fill::solid, false); }
// The same chunk as BM_MeshSurfaceChunk with colliders switched on; the difference between the two
// is the share of collision.
void BM_MeshCollision(benchmark::State& state) { Fast(state, Fill::surface, true); }
void BM_NaiveMeshSurfaceChunk(benchmark::State& state) { Naive(state, Fill::surface); }
void BM_NaiveMeshCheckerboard(benchmark::State& state) { Naive(state, Fill::checkerboard); }
void BM_NaiveMeshSolidInterior(benchmark::State& state) { Naive(state, Fill::solid); }

void BM_MeshUpload(benchmark::State& state) {
    Chunk* c = SetUpChunk(Fill::surface);
    Engine::GenerateColliders = false;
    ChunkMeshCreator* m = c->gameObject()->GetComponent<ChunkMeshCreator>();
    Mesh& mesh = m->OwnMesh();
    m->RebuildMesh();
    for (auto _ : state) {
        state.PauseTiming();
        // The upload leaves the lists empty, so each pass needs them filled again; the pause keeps
        // that work out of the upload's time.
        m->GatherGeometry();
        state.ResumeTiming();
        m->UpdateMesh(mesh);
        benchmark::DoNotOptimize(mesh.vertices.data());
    }
    Report(state, static_cast<size_t>(mesh.vertexCount() / 4), -1);
}

// With repetitions, each case also reports its fastest one: on a shared
// machine the figure least moved by other work.
void WithMinimum(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(BM_MeshSurfaceChunk)->Apply(WithMinimum);
BENCHMARK(BM_MeshCheckerboard)->Apply(WithMinimum);
BENCHMARK(BM_MeshSolidInterior)->Apply(WithMinimum);
BENCHMARK(BM_MeshCollision)->Apply(WithMinimum);
BENCHMARK(BM_MeshUpload)->Apply(WithMinimum);
BENCHMARK(BM_NaiveMeshSurfaceChunk)->Apply(WithMinimum);
BENCHMARK(BM_NaiveMeshCheckerboard)->Apply(WithMinimum);
BENCHMARK(BM_NaiveMeshSolidInterior)->Apply(WithMinimum);

}  // namespace
}  // namespace dravik
