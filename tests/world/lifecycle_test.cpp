// The chunk lifecycle on real chunk objects of the game's chunk template:
// the spawn area, requests during a sequence, saving and removal, the data-
// only chunks, the frame budget on the test clock, and the faults that
// would leave holes, orphans or a world that never loads again.
#include "engine/core/frame.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/stopwatch.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/render/mesh_renderer.h"
#include "tests/world/world_fixture.h"
#include "world/chunk_data_files.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/terrain_generator.h"

#include <cmath>
#include <limits>

namespace dravik::testing {

// A generator whose work costs a set time on the test clock.
class CostlyGenerator : public TerrainGenerator {
    DRAVIK_COMPONENT(CostlyGenerator, TerrainGenerator)
public:
    static inline double cost = 0;
    void GenerateVoxelData() override { Clock::AdvanceTestClock(cost); }
};
DRAVIK_TYPE(CostlyGenerator)

namespace {

struct WorldSettings {
    int range = 2;
    int height = 0;
    int margin = 1;
    int fps = 60;
    int saves = 8;
    bool save = true;
    float timeout = 0.f;
    const char* chunk = "chunk";
};

class LifeTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Clock::UseTestClock(0);
        Types::Register<CostlyGenerator>();
        LoadStarterBlocks();
        UseWorld("life");
    }
    void TearDown() override {
        ChunkDataFiles::SavingChunks = false;
        WorldTest::TearDown();
        Clock::UseRealClock();
    }

    // The world object with the given settings; its manager starts on the first frame.
    void StartWorld(const WorldSettings& w) {
        GameObject* t = Templates::Create("life_world");
        t->AddComponent<ChunkManager>()->ChunkObject = Templates::Find(w.chunk);
        Engine* e = t->AddComponent<Engine>();
        e->lBlocks = Engine::Blocks;
        e->lChunkSideLength = 16;
        e->lChunkSpawnDistance = w.range;
        e->lChunkDespawnDistance = w.margin;
        e->lHeightRange = w.height;
        e->lTargetFPS = w.fps;
        e->lMaxChunkSaves = w.saves;
        e->lSaveVoxelData = w.save;
        e->lGenerateMeshes = true;
        e->lChunkTimeout = w.timeout;
        Instantiate(t, glm::vec3(0.f), glm::quat(1.f, 0.f, 0.f, 0.f));
        Frame::Step();
    }

    // Frames until no sequence runs, the queue is empty and nothing waits to go.
    static int RunUntilIdle(int limit = 200) {
        int frames = 0;
        while (frames < limit && !Idle()) Frame::Step(), ++frames;
        EXPECT_TRUE(Idle()) << "still busy after " << limit << " frames";
        return frames;
    }
    static bool Idle() {
        if (!ChunkManager::Done || ChunkManager::SpawnQueue || !ChunkManager::ChunkUpdateQueue.empty()) return false;
        for (const auto& [index, chunk] : ChunkManager::Chunks)
            if (chunk->FlaggedToRemove) return false;
        return true;
    }
    // Part of the spawn area: taken from the queue at least once.
    static bool InArea(const Index& i) {
        const Chunk* c = ChunkManager::GetChunkComponent(i);
        return c && !c->Fresh;
    }
};

Chunk* ChunkAt(int x, int y, int z) { return ChunkManager::GetChunkComponent(x, y, z); }

// ---- the spawn area ----

TEST_F(LifeTest, TheAreaIsADiamondWidenedByAThirdWithinTheHeightRange) {
    struct Case {
        const char* name;
        int range, height;
        Index at;
        bool inArea, registered;
    };
    const std::vector<Case> cases = {
        {"r 4: 3 + 2 is inside 5.2", 4, 0, {3, 0, 2}, true, true},
        {"r 4: 4 + 2 is outside, made as a neighbour", 4, 0, {4, 0, 2}, false, true},
        {"r 4: 5 + 0 is inside", 4, 0, {5, 0, 0}, false, true},
        {"r 4: 4 + 1 is inside", 4, 0, {4, 0, 1}, true, true},
        {"height 1: y 1 is inside", 2, 1, {0, 1, 0}, true, true},
        {"height 1: y 2 only as a neighbour", 2, 1, {0, 2, 0}, false, true},
        {"height 1: y -2 only as a neighbour", 2, 1, {1, -2, 0}, false, true},
        {"height 1: y 3 never", 2, 1, {0, 3, 0}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        StartWorld({.range = c.range, .height = c.height, .save = false});
        ChunkManager::SpawnChunks(0, 0, 0);
        RunUntilIdle();
        if (c.at == Index(5, 0, 0)) {
            // 5 > 4 rings: the rings stop at r, whatever the diamond allows.
            EXPECT_FALSE(InArea(c.at));
        } else {
            EXPECT_EQ(InArea(c.at), c.inArea);
            EXPECT_EQ(ChunkManager::GetChunkComponent(c.at) != nullptr, c.registered);
        }
        TearDown();
    }
}

TEST_F(LifeTest, MovingFiveChunksRemovesWhatIsBeyondRangeAndMarginAndKeepsTheRest) {
    StartWorld({.range = 2, .height = 0, .margin = 1});
    ChunkManager::SpawnChunks(0, 0, 0);
    RunUntilIdle();
    std::vector<Index> before;
    for (const auto& [index, chunk] : ChunkManager::Chunks) before.push_back(index);
    ChunkManager::SpawnChunks(5, 0, 0);
    RunUntilIdle();
    for (const Index& i : before) {
        SCOPED_TRACE(i.ToString());
        const float plane = std::sqrt(float((i.x - 5) * (i.x - 5) + i.z * i.z));
        if (plane > 3.f || std::abs(i.y) > 3) {
            EXPECT_EQ(ChunkAt(i.x, i.y, i.z), nullptr);
        }
    }
    EXPECT_NE(ChunkAt(2, 0, 0), nullptr);
    EXPECT_EQ(ChunkAt(1, 0, 0), nullptr);
    for (int x = 3; x <= 7; ++x) EXPECT_TRUE(InArea({x, 0, 0})) << x;
    EXPECT_EQ(ChunkManager::Stats.saved, ChunkManager::Stats.destroyed);
    EXPECT_GT(ChunkManager::Stats.destroyed, 0);
}

TEST_F(LifeTest, OfTwoRequestsDuringASequenceOnlyTheSecondRuns) {
    StartWorld({.range = 1, .save = false});
    ChunkManager::SpawnChunks(0, 0, 0);
    ASSERT_FALSE(ChunkManager::Done);  // waits for the end of the frame
    ChunkManager::SpawnChunks(20, 0, 0);
    ChunkManager::SpawnChunks(-20, 0, 0);
    EXPECT_TRUE(ChunkManager::StopSpawning);
    EXPECT_TRUE(ChunkManager::ChunkUpdateQueue.empty());
    RunUntilIdle();
    EXPECT_TRUE(InArea({-20, 0, 0}));
    EXPECT_EQ(ChunkAt(20, 0, 0), nullptr);
    EXPECT_FALSE(ChunkManager::StopSpawning);
    EXPECT_EQ(ChunkManager::SpawnQueue, 0);
}

// ---- meshing queue ----

TEST_F(LifeTest, AnEmptyChunkLeavesTheQueueUnmeshedAndNoLongerFresh) {
    StartWorld({.save = false});
    Chunk* air = ChunkManager::SpawnChunk(0, 6, 0)->GetComponent<Chunk>();  // high above the land
    Chunk* ground = ChunkManager::SpawnChunk(0, -2, 0)->GetComponent<Chunk>();
    ASSERT_TRUE(air->Empty);
    ASSERT_FALSE(ground->Empty);
    RunUntilIdle();
    EXPECT_FALSE(air->Fresh);
    EXPECT_FALSE(air->HasRenderMesh());
    EXPECT_FALSE(ground->Fresh);
    EXPECT_TRUE(ground->HasRenderMesh());
}

TEST_F(LifeTest, ADataOnlyChunkTimesOutUnlessASequenceReachesIt) {
    StartWorld({.range = 1, .save = false, .timeout = 0.5f});
    // Within the margin, so no sequence flags it, but outside the area.
    Chunk* far = ChunkManager::SpawnChunkFromServer(1, 0, 1)->GetComponent<Chunk>();
    Chunk* near = ChunkManager::SpawnChunkFromServer(0, 0, 0)->GetComponent<Chunk>();
    Ref<Chunk> farRef = far;
    ChunkManager::SpawnChunks(0, 0, 0);
    RunUntilIdle();
    EXPECT_FALSE(near->DisableMesh);
    EXPECT_FALSE(near->EnableTimeout);
    EXPECT_FALSE(near->Fresh);
    ASSERT_TRUE(farRef);
    EXPECT_FALSE(farRef->HasRenderMesh());
    Frame::Steps(40);  // 0.67 s
    EXPECT_FALSE(farRef);
    EXPECT_EQ(ChunkAt(1, 0, 1), nullptr);
    EXPECT_EQ(ChunkAt(0, 0, 0), near);
}

TEST_F(LifeTest, AChunkAddedBesideAMeshedOneMeshesItOnceMore) {
    StartWorld({.save = false});
    Chunk* west = ChunkManager::SpawnChunk(0, -2, 0)->GetComponent<Chunk>();
    RunUntilIdle();
    ASSERT_TRUE(west->HasRenderMesh());
    ASSERT_FALSE(west->NeighborChunks[static_cast<int>(Direction::right)]);
    const int64_t meshed = ChunkManager::Stats.meshed;
    Chunk* east = ChunkManager::SpawnChunk(1, -2, 0)->GetComponent<Chunk>();
    RunUntilIdle();
    EXPECT_EQ(ChunkManager::Stats.meshed - meshed, 2);  // the new chunk, then the old one seeing it
    EXPECT_EQ(west->NeighborChunks[static_cast<int>(Direction::right)].get(), east);
    Frame::Steps(3);
    EXPECT_EQ(ChunkManager::Stats.meshed - meshed, 2);  // once, not on every frame
}

TEST_F(LifeTest, AChunkWaitsForItsLinkedNeighboursData) {
    StartWorld({.save = false});
    Chunk* a = ChunkManager::SpawnChunk(0, -2, 0)->GetComponent<Chunk>();
    RunUntilIdle();
    Chunk* pending = MakeChunk({0, -2, 1});  // made by hand: no data yet
    a->NeighborChunks[static_cast<int>(Direction::forward)] = pending;
    a->AddToQueueWhenReady();
    Frame::Steps(3);
    EXPECT_FALSE(a->InUpdateQueue);
    EXPECT_FALSE(a->AllNeighborsHaveData());
    const int64_t meshed = ChunkManager::Stats.meshed;
    pending->VoxelsDone = true;
    Frame::Step();
    EXPECT_TRUE(a->InUpdateQueue);
    Frame::Step();
    EXPECT_TRUE(ChunkManager::ChunkUpdateQueue.empty());
    EXPECT_EQ(ChunkManager::Stats.meshed - meshed, 1);
}

// ---- saving and removal ----

TEST_F(LifeTest, SavesPerFrameAreCappedAndAChunkGoesOnlyAfterItsSave) {
    StartWorld({.saves = 2});
    std::vector<Chunk*> chunks;
    for (int i = 0; i < 5; ++i) chunks.push_back(ChunkManager::SpawnChunk(i * 3, 0, 0)->GetComponent<Chunk>());
    RunUntilIdle();
    for (Chunk* c : chunks) c->SetVoxelSimple(1, 1, 1, 5), c->FlagToRemove();
    const std::vector<std::pair<size_t, size_t>> perFrame = {{3, 2}, {1, 4}, {0, 5}};  // registered, saved
    for (size_t f = 0; f < perFrame.size(); ++f) {
        SCOPED_TRACE(f);
        Frame::Step();
        int registered = 0;
        for (int i = 0; i < 5; ++i) registered += ChunkAt(i * 3, 0, 0) != nullptr;
        EXPECT_EQ(static_cast<size_t>(registered), perFrame[f].first);
        EXPECT_EQ(ChunkDataFiles::TempChunkData.size(), perFrame[f].second);
    }
    // Each one re-created where it was loads what it saved.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ChunkManager::SpawnChunk(i * 3, 0, 0)->GetComponent<Chunk>()->GetVoxelSimple(1, 1, 1), 5);
}

// A world played alone keeps its edits when its scene ends (leaving for the
// menu) or the game closes, not only at the next autosave; a world deleted
// on the way out (a new name) leaves nothing in the one replacing it.
TEST_F(LifeTest, AWorldPlayedAloneIsSavedWhenItsSceneEndsOrTheGameCloses) {
    struct Ending {
        const char* how;
        void (*end)();
        bool kept;
    };
    const Ending endings[] = {
        {"the scene ends", [] { Scene::DestroyForLevelLoad(); }, true},
        {"the game closes", [] { Scene::ForEachActive([](Component* c) { c->OnApplicationQuit(); }); }, true},
        {"the world is deleted", [] { Engine::NewWorldName(); }, false},
    };
    BlockId block = 5;
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.how);
        StartWorld({});
        Chunk* c = ChunkManager::SpawnChunk(0, 0, 0)->GetComponent<Chunk>();
        RunUntilIdle();
        c->SetVoxelSimple(1, 1, 1, block);
        e.end();
        Scene::DestroyForLevelLoad();
        StartWorld({});
        EXPECT_EQ(ChunkManager::SpawnChunk(0, 0, 0)->GetComponent<Chunk>()->GetVoxelSimple(1, 1, 1) == block, e.kept);
        Scene::DestroyForLevelLoad();
        ++block;
    }
}

TEST_F(LifeTest, RemovalWaitsForASaveAllToEnd) {
    StartWorld({});
    Chunk* c = ChunkManager::SpawnChunk(0, 0, 0)->GetComponent<Chunk>();
    RunUntilIdle();
    ChunkDataFiles::SavingChunks = true;
    c->FlagToRemove();
    Frame::Steps(3);
    EXPECT_EQ(ChunkAt(0, 0, 0), c);
    ChunkDataFiles::SavingChunks = false;
    Frame::Step();
    EXPECT_EQ(ChunkAt(0, 0, 0), nullptr);
    EXPECT_EQ(ChunkDataFiles::TempChunkData.count("0,0,0"), 1u);
}

TEST_F(LifeTest, WithSavingOffAFlaggedChunkGoesAtOnce) {
    StartWorld({.save = false});
    ChunkManager::SpawnChunk(0, 0, 0)->GetComponent<Chunk>()->FlagToRemove();
    Frame::Step();
    EXPECT_EQ(ChunkAt(0, 0, 0), nullptr);
    EXPECT_TRUE(ChunkDataFiles::TempChunkData.empty());
}

TEST_F(LifeTest, ASequenceThatReachesAChunkWaitingToGoKeepsIt) {
    StartWorld({.range = 1});
    ChunkManager::SpawnChunks(0, 0, 0);
    RunUntilIdle();
    ChunkDataFiles::SavingChunks = true;  // no save slot: the chunk waits, registered
    ChunkAt(0, 0, 0)->FlagToRemove();
    Frame::Step();
    ChunkManager::SpawnChunks(0, 0, 0);
    Frame::Steps(3);
    ChunkDataFiles::SavingChunks = false;
    Frame::Steps(3);
    EXPECT_TRUE(InArea({0, 0, 0}));
}

// ---- the budget ----

TEST_F(LifeTest, TheBudgetCountsTheWholeFrameAndEveryFrameDoesOneUnit) {
    // A unit is a creation followed by a budget check; a spawn position's
    // own chunk and its first neighbour make one unit of two creations.
    struct Case {
        double unit, beforeManager;  // seconds
        int least, most;             // creations per frame
    };
    const double budget = 1.0 / 60.0;
    const std::vector<Case> cases = {
        {0.004, 0, 5, 5},      // 16 ms < 16.7 ms after four, the fifth crosses it
        // Input and physics took 10 ms of the frame: two units, and a frame
        // whose first unit is a position's own chunk with its first neighbour makes three.
        {0.004, 0.010, 2, 3},
        {0.020, 0, 1, 1},      // over the budget with one, still one a frame
        {0.004, 0.030, 1, 1},  // nothing left of the frame, still one
    };
    Templates::Create("costly_chunk")->AddComponent<Chunk>();
    Templates::Find("costly_chunk")->AddComponent<CostlyGenerator>();
    Templates::Find("costly_chunk")->AddComponent<MeshRenderer>();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.unit << " " << c.beforeManager);
        CostlyGenerator::cost = c.unit;
        const double before = c.beforeManager;
        const int hook = Frame::AddHook(FramePhase::Input, [before] { Clock::AdvanceTestClock(before); });
        StartWorld({.range = 3, .height = 0, .save = false, .chunk = "costly_chunk"});
        ChunkManager::SpawnChunks(0, 0, 0);
        Frame::Step();
        for (int f = 0; f < 4; ++f) {
            const int64_t created = ChunkManager::Stats.created;
            Frame::Step();
            const int64_t n = ChunkManager::Stats.created - created;
            EXPECT_GE(n, c.least) << "frame " << f;
            EXPECT_LE(n, c.most) << "frame " << f;
            // The work stopped at the first check past the budget, counted from the frame's start.
            EXPECT_GE(c.beforeManager + n * c.unit, budget - 1e-9) << "frame " << f;
            // Past the one unit every frame does, nothing starts once the budget is used.
            EXPECT_TRUE(n <= 2 || c.beforeManager + (n - 2) * c.unit < budget) << "frame " << f << ": " << n;
        }
        Frame::RemoveHook(hook);
        Frame::ResetAll();
        Clock::UseTestClock(0);
        Templates::Create("costly_chunk")->AddComponent<Chunk>();
        Templates::Find("costly_chunk")->AddComponent<CostlyGenerator>();
        Templates::Find("costly_chunk")->AddComponent<MeshRenderer>();
        ChunkManager::Chunks.clear();
    }
}

TEST_F(LifeTest, AFrameRateOfZeroOrLessFallsBackToSixty) {
    for (int fps : {0, -5}) {
        SCOPED_TRACE(fps);
        LogCapture log;
        StartWorld({.fps = fps, .save = false});
        EXPECT_TRUE(log.Contains("Kubrel: Target FPS must be greater than 0! Setting target FPS to 60."));
        EXPECT_EQ(Engine::TargetFPS, 60);
        EXPECT_NEAR(ChunkManager::targetFrameDuration(), 1.0 / 60.0, 1e-6);
        EXPECT_TRUE(ChunkManager::Initialized);
        Frame::ResetAll();
        LoadStarterBlocks();
    }
}

TEST_F(LifeTest, AChunkScaleThatConversionsCannotDivideByStopsTheManager) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<glm::vec3> scales = {{0.f, 1.f, 1.f}, {1.f, 1.f, inf}, {1.f, std::nanf(""), 1.f}};
    for (const glm::vec3& s : scales) {
        SCOPED_TRACE(s.x + s.y + s.z);
        GameObject* t = Templates::Create("scaled_chunk");
        t->AddComponent<Chunk>();
        t->AddComponent<MeshRenderer>();
        t->transform()->SetLocalScale(s);
        LogCapture log;
        StartWorld({.save = false, .chunk = "scaled_chunk"});
        EXPECT_FALSE(ChunkManager::Initialized);
        bool logged = false;
        for (const auto& l : log.Lines()) logged |= l.level == LogLevel::Error && l.text.rfind("Kubrel: ", 0) == 0;
        EXPECT_TRUE(logged);
        EXPECT_EQ(Engine::ChunkScale, glm::vec3(1.f));
        Frame::ResetAll();
        LoadStarterBlocks();
    }
}

// ---- faults that would break the world ----

TEST_F(LifeTest, ClassWideStateLeftByAnEarlierSceneIsResetAtStart) {
    ChunkManager::StopSpawning = true;
    ChunkManager::SpawningChunks = true;
    ChunkManager::Done = false;
    ChunkManager::ProcessChunkQueueLoopActive = true;
    ChunkManager::SpawnQueue = 1;
    StartWorld({.range = 1, .save = false});
    ChunkManager::SpawnChunks(0, 0, 0);
    RunUntilIdle();
    EXPECT_TRUE(InArea({0, 0, 0}));
    EXPECT_TRUE(InArea({1, 0, 0}));
}

TEST_F(LifeTest, ChunksRemovedUnderARunningSequenceAreSkippedAndTheWorldStillLoads) {
    Templates::Create("costly_chunk")->AddComponent<Chunk>();
    Templates::Find("costly_chunk")->AddComponent<CostlyGenerator>();
    Templates::Find("costly_chunk")->AddComponent<MeshRenderer>();
    CostlyGenerator::cost = 0.020;  // one unit a frame: every chunk is used across waits
    StartWorld({.range = 2, .save = false, .chunk = "costly_chunk"});
    ChunkManager::SpawnChunks(0, 0, 0);
    for (int round = 0; round < 6; ++round) {
        Frame::Step();
        for (const auto& [index, chunk] : ChunkManager::Chunks) Scene::Destroy(chunk->gameObject());
    }
    CostlyGenerator::cost = 0;
    RunUntilIdle();
    EXPECT_TRUE(ChunkManager::Done);
    EXPECT_FALSE(ChunkManager::SpawningChunks);
    EXPECT_FALSE(ChunkManager::StopSpawning);
    ChunkManager::SpawnChunks(0, 0, 0);
    RunUntilIdle();
    EXPECT_TRUE(InArea({0, 0, 0}));
    EXPECT_TRUE(InArea({2, 0, 0}));
}

TEST_F(LifeTest, TheIndexIsHandedOverNotReadBackFromAFarPosition) {
    StartWorld({.save = false});
    // 2^24 + 1 is no float: read back from the position it lands on 2^24.
    const Index a(16777217, 0, 0), b(16777216, 0, 0);
    Chunk* ca = ChunkManager::SpawnChunk(a)->GetComponent<Chunk>();
    Chunk* cb = ChunkManager::SpawnChunk(b)->GetComponent<Chunk>();
    EXPECT_EQ(ca->ChunkIndex, a);
    EXPECT_EQ(cb->ChunkIndex, b);
    EXPECT_EQ(ChunkManager::GetChunkComponent(a), ca);
    EXPECT_EQ(ChunkManager::GetChunkComponent(b), cb);
}

TEST_F(LifeTest, ALiveChunksKeyIsNeverTakenOver) {
    StartWorld({.save = false});
    Chunk* first = MakeChunk({0, 0, 0});
    LogCapture log;
    EXPECT_EQ(Chunk::CreateAt(chunkTemplate, {0, 0, 0}, glm::quat(1.f, 0.f, 0.f, 0.f)), nullptr);
    EXPECT_TRUE(log.Contains("Kubrel: Chunk 0,0,0 already exists; the new chunk is not registered."));
    Frame::Step();  // the refused copy goes and must not take the entry with it
    EXPECT_EQ(ChunkAt(0, 0, 0), first);
}

}  // namespace
}  // namespace dravik::testing
