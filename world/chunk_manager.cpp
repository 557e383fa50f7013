/*
 * Keeps the registry of live chunks and fills the area around a requested origin, with the work
 * spread over frames. An idle manager starts SpawnSequence at once; a busy one keeps the request
 * in LastRequest, tells the running sequence to stop, and lets Update start the new one. The
 * sequence creates and links chunks and drains the mesh queue as it goes; between sequences
 * ProcessChunkQueueLoop drains that same queue. Done, SpawningChunks and StopSpawning keep the two
 * apart, and BudgetUsed tells both when to wait for the next frame.
 */
#include "world/chunk_manager.h"

#include "engine/core/application.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/profiler.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "world/chunk.h"
#include "world/engine.h"

#include <cmath>
#include <cstdlib>

namespace dravik {

DRAVIK_TYPE(ChunkManager)
DRAVIK_TYPE(ChunkExtension)

namespace {

// Clears a flag when the routine that set it goes away, ended or cut off
// (its owner destroyed), so a stopped routine never leaves the world stuck.
struct FlagGuard {
    // A reference, so the flag has to outlive the routine's frame.
    bool& flag;
    ~FlagGuard() { flag = false; }
};

// Negative scales pass; zero, infinity and NaN on any axis do not.
bool UsableScale(const glm::vec3& s) {
    for (int a = 0; a < 3; ++a)
        if (!std::isfinite(s[a]) || s[a] == 0.f) return false;
    return true;
}

}  // namespace

void ChunkManager::Reflect(Reflector<ChunkManager>& r) { r.Field("ChunkObject", &ChunkManager::ChunkObject); }

// ---- start and frame ----

void ChunkManager::ResetClassState() {
    Chunks.clear();
    ClearQueue();
    ChunksToDestroy.clear();
    SpawnQueue = 0;
    LastRequest = Index();
    Done = true;
    SpawningChunks = false;
    ProcessChunkQueueLoopActive = false;
    SavesThisFrame = 0;
    StopSpawning = false;
    Initialized = false;
    Stats = {};
    // With elapsed time 0 as well, NoteFrameOverrun counts nothing until BudgetUsed has measured
    // some work.
    lastWorkFrame = -1;
    lastWorkElapsed = 0;
}

void ChunkManager::Start() {
    // Chunks created before the manager runs (none in a world scene) would
    // be dropped from the registry; keep them.
    auto existing = std::move(Chunks);
    ResetClassState();
    Chunks = std::move(existing);
    if (Engine::TargetFPS <= 0) {
        // An unlimited or negative budget would freeze the whole fill into one frame.
        Log::Warning("Kubrel: Target FPS must be greater than 0! Setting target FPS to 60.");
        Engine::TargetFPS = 60;
    }
    frameBudget = 1.0f / static_cast<float>(Engine::TargetFPS);
    frameStopwatch.RestartAtFrameStart();
    // On failure Initialized stays false from the reset, and Update then starts no chunk work.
    if (!ReadTemplateScale()) return;
    Initialized = true;
}

bool ChunkManager::ReadTemplateScale() {
    GameObject* tpl = ChunkObject.get();
    if (!tpl) {
        Log::Error("Kubrel: The chunk manager has no chunk prefab! No chunks will spawn.");
        return false;
    }
    const glm::vec3 scale = tpl->transform()->localScale();
    if (!UsableScale(scale)) {
        // Every position conversion divides by the scale.
        Log::Error("Kubrel: The chunk prefab's scale ({}, {}, {}) must be finite and non-zero! No chunks will spawn.",
                   scale.x, scale.y, scale.z);
        return false;
    }
    Engine::ChunkScale = scale;
    if (const Chunk* c = tpl->GetComponent<Chunk>()) {
        if (c->MeshContainer) c->MeshContainer->transform()->SetLocalScale(scale);
        if (c->ChunkCollider) c->ChunkCollider->transform()->SetLocalScale(scale);
    }
    return true;
}

void ChunkManager::Update() {
    // Has to come before this frame's work, which overwrites the last frame's figures.
    NoteFrameOverrun();
    frameStopwatch.RestartAtFrameStart();
    if (!Initialized) return;
    // Done turns true only when the stopped sequence has wound down, so two sequences never
    // overlap here.
    if (SpawnQueue == 1 && Done) {
        SpawnQueue = 0;
        StartSpawnChunks(LastRequest.x, LastRequest.y, LastRequest.z);
    }
    // A running sequence drains the queue itself in SpawnAt, and the active flag keeps a second
    // loop from starting.
    if (!SpawningChunks && !ProcessChunkQueueLoopActive && !ChunkUpdateQueue.empty())
        StartRoutine(ProcessChunkQueueLoop());
}

// Chunk work of the last frame that ended past the budget counts as one frame over it.
void ChunkManager::NoteFrameOverrun() {
    if (lastWorkFrame != Time::frameCount() - 1) return;
    const double over = lastWorkElapsed - frameBudget;
    if (over <= 0) return;
    ++Stats.framesOverBudget;
    if (over > Stats.worstOvershootSeconds) Stats.worstOvershootSeconds = over;
}

// True once the given share of the frame budget is spent: at 50 FPS the budget is 0.02 s, so a
// share of 0.5 answers true from 0.01 s on. Each call also records the time for NoteFrameOverrun.
bool ChunkManager::BudgetUsed(double share) {
    // From the start of the frame: a routine started before the manager's
    // frame step must not measure against the previous frame.
    frameStopwatch.RestartAtFrameStart();
    const double elapsed = frameStopwatch.ElapsedSeconds();
    // The first call in a frame replaces the old figure; later calls only raise it.
    if (lastWorkFrame != Time::frameCount() || elapsed > lastWorkElapsed) lastWorkElapsed = elapsed;
    lastWorkFrame = Time::frameCount();
    return elapsed >= frameBudget * share;
}

// ---- registry ----

bool ChunkManager::RegisterChunk(Chunk* chunk) {
    // try_emplace leaves an existing entry alone, so registering the same chunk twice succeeds and
    // changes nothing.
    auto [it, added] = Chunks.try_emplace(chunk->ChunkIndex, chunk);
    if (!added && it->second != chunk) {
        // Replacing the entry would orphan the live chunk: never saved, never removed.
        Log::Error("Kubrel: Chunk {} already exists; the new chunk is not registered.", chunk->ChunkIndex.ToString());
        return false;
    }
    if (static_cast<int64_t>(Chunks.size()) > Stats.peakRegistered)
        Stats.peakRegistered = static_cast<int64_t>(Chunks.size());
    return true;
}

void ChunkManager::UnregisterChunk(Chunk* chunk) {
    auto it = Chunks.find(chunk->ChunkIndex);
    // A chunk that was refused by RegisterChunk shares its index with the live one; the pointer
    // check stops it from erasing that entry.
    if (it != Chunks.end() && it->second == chunk) Chunks.erase(it);
}

GameObject* ChunkManager::GetChunk(const Index& index) {
    Chunk* c = GetChunkComponent(index);
    return c ? c->gameObject() : nullptr;
}

Chunk* ChunkManager::GetChunkComponent(const Index& index) {
    auto it = Chunks.find(index);
    return it == Chunks.end() ? nullptr : it->second;
}

// ---- requests ----

void ChunkManager::SpawnChunks(const Index& index) {
    if (ChunkManager* m = Engine::ChunkManagerInstance.get()) m->TrySpawnChunks(index);
}

void ChunkManager::SpawnChunks(const glm::vec3& position) { SpawnChunks(Engine::PositionToChunkIndex(position)); }

void ChunkManager::TrySpawnChunks(const Index& index) {
    if (Done) {
        StartSpawnChunks(index.x, index.y, index.z);
        return;
    }
    // Overwritten by each request made while busy, so only the latest origin is served.
    LastRequest = index;
    SpawnQueue = 1;
    StopSpawning = true;
    // SpawnAt empties the queue before it looks at StopSpawning; clearing it here lets the stop
    // take effect without meshing the backlog.
    ClearQueue();
}

// The flags are set before the routine starts, so another request in the same frame is parked
// instead of starting a second sequence.
void ChunkManager::StartSpawnChunks(int originX, int originY, int originZ) {
    SpawningChunks = true;
    Done = false;
    StartRoutine(SpawnSequence(Index(originX, originY, originZ), Engine::ChunkSpawnDistance));
}

// ---- creation ----

Chunk* ChunkManager::CreateChunk(const Index& index) {
    static const int section = Profiler::Section("world");
    ProfileScope scope(section);
    ChunkManager* m = Engine::ChunkManagerInstance.get();
    GameObject* tpl = m ? m->ChunkObject.get() : nullptr;
    if (!tpl) return nullptr;
    GameObject* go = Chunk::CreateAt(tpl, index, m->transform()->rotation());
    return go ? go->GetComponent<Chunk>() : nullptr;
}

GameObject* ChunkManager::SpawnChunk(const Index& index) {
    if (GameObject* existing = GetChunk(index)) return existing;
    Chunk* c = CreateChunk(index);
    if (!c) return nullptr;
    AddChunkToUpdateQueue(c);
    return c->gameObject();
}

// A chunk that already exists is returned with its flags untouched. A new one gets no mesh, since
// ProcessChunkQueue skips it, until SpawnAt reaches its index and clears both flags.
GameObject* ChunkManager::SpawnChunkFromServer(const Index& index) {
    if (GameObject* existing = GetChunk(index)) return existing;
    Chunk* c = CreateChunk(index);
    if (!c) return nullptr;
    c->EnableTimeout = true;
    c->DisableMesh = true;
    AddChunkToUpdateQueue(c);
    return c->gameObject();
}

// ---- update queue ----

void ChunkManager::ClearQueue() {
    // Without resetting the flag, AddChunkToUpdateQueue would refuse these chunks from then on.
    for (const Ref<Chunk>& c : ChunkUpdateQueue)
        if (c) c->InUpdateQueue = false;
    ChunkUpdateQueue.clear();
}

void ChunkManager::AddChunkToUpdateQueue(Chunk* chunk) {
    if (!chunk || chunk->InUpdateQueue) return;
    chunk->InUpdateQueue = true;
    ChunkUpdateQueue.emplace_back(chunk);
}

void ChunkManager::ProcessChunkQueue() {
    if (ChunkUpdateQueue.empty()) return;
    Ref<Chunk> first = std::move(ChunkUpdateQueue.front());
    ChunkUpdateQueue.pop_front();
    Chunk* c = first.get();
    if (!c) return;  // removed while it waited
    // Cleared before the rebuild, so a change made during it can queue the chunk again.
    c->InUpdateQueue = false;
    if (!c->Empty && !c->DisableMesh) {
        static const int section = Profiler::Section("mesh");
        ProfileScope scope(section);
        c->RebuildMesh();
    }
    // Also cleared when no mesh was built, so empty chunks count as finished in SpawnAt and
    // MissingAround.
    c->Fresh = false;
}

Routine ChunkManager::ProcessChunkQueueLoop() {
    ProcessChunkQueueLoopActive = true;
    FlagGuard active{ProcessChunkQueueLoopActive};
    while (!ChunkUpdateQueue.empty() && !SpawningChunks && !StopSpawning) {
        ProcessChunkQueue();
        // Checked after the work, so every resume handles at least one entry even in a frame
        // already over budget.
        if (BudgetUsed()) co_await EndOfFrame{};
    }
}

// ---- spawn sequence ----

Routine ChunkManager::SpawnSequence(Index o, int r) {
    // Cut off (the manager destroyed), the sequence must not leave the world
    // waiting for a sequence that never ends.
    struct EndGuard {
        // Set just before EndSequence, which resets the same flags; after that they may belong to
        // a newer sequence and the guard must leave them alone.
        bool ended = false;
        ~EndGuard() {
            if (ended) return;
            SpawningChunks = false;
            Done = true;
            StopSpawning = false;
        }
    } guard;
    const int h = Engine::HeightRange;
    ClearQueue();
    ChunksToDestroy.clear();
    // Round horizontally, flat vertically: with r 8 and despawn distance 3 the margin is 11, so a
    // chunk 8 and 8 away (11.3) goes and one 7 and 8 away (10.6) stays.
    const int margin = r + Engine::ChunkDespawnDistance;
    for (const auto& [index, chunk] : Chunks) {
        const float dx = static_cast<float>(index.x - o.x), dz = static_cast<float>(index.z - o.z);
        if (std::sqrt(dx * dx + dz * dz) > static_cast<float>(margin) || std::abs(index.y - o.y) > margin)
            ChunksToDestroy.emplace_back(chunk);
    }
    // Cuts the corners off the square: r 8 gives 10.4, so x and z offsets may add up to at most
    // 10.
    const float diamond = static_cast<float>(r) * 1.3f;
    bool keepGoing = true;
    // Growing cubes fill the nearest chunks first. Each cube revisits the smaller ones inside it,
    // where SpawnAt finds finished chunks no longer Fresh and skips linking them.
    for (int n = 0; n <= r && keepGoing; ++n)
        for (int x = o.x - n; x <= o.x + n && keepGoing; ++x)
            for (int y = o.y - n; y <= o.y + n && keepGoing; ++y)
                for (int z = o.z - n; z <= o.z + n && keepGoing; ++z) {
                    // The height limit is measured from world level 0, not from the origin: h 3
                    // allows y from -3 to 3.
                    if (std::abs(y) > h || static_cast<float>(std::abs(o.x - x) + std::abs(o.z - z)) >= diamond)
                        continue;
                    co_await SpawnAt(Index(x, y, z), keepGoing);
                }
    if (keepGoing) co_await EndOfFrame{};
    guard.ended = true;
    EndSequence();
}

// Handles one position: drains the mesh queue, finds or creates the chunk, links its neighbours
// and hands it on for meshing. keepGoing lives in the awaiting SpawnSequence and turns false when
// a stop is seen.
Routine ChunkManager::SpawnAt(Index p, bool& keepGoing) {
    while (!ChunkUpdateQueue.empty()) {
        ProcessChunkQueue();
        if (BudgetUsed()) co_await EndOfFrame{};
    }
    // Held as a Ref because the chunk can be destroyed during the waits below.
    Ref<Chunk> current = GetChunkComponent(p);
    bool link = true;
    if (Chunk* c = current.get()) {
        if (c->DisableMesh || c->EnableTimeout) {
            c->DisableMesh = c->EnableTimeout = false;
            c->Fresh = true;
        }
        // Still registered while it waits for a save slot: the area needs it, so it stays.
        c->FlaggedToRemove = false;
        link = c->Fresh;
    } else {
        current = CreateChunk(p);
        link = static_cast<bool>(current);
    }
    for (int d = 0; link && d < kDirectionCount; ++d) {
        const Index next = p.GetAdjacentIndex(static_cast<Direction>(d));
        Chunk* neighbour = GetChunkComponent(next);
        // Created only so the link exists, even outside the spawn area; it is not queued here.
        if (!neighbour) neighbour = CreateChunk(next);
        current->NeighborChunks[d] = neighbour;
        if (BudgetUsed()) co_await EndOfFrame{};
        if (StopSpawning) {
            keepGoing = false;
            co_return;
        }
        if (!current) link = false;  // removed across the wait: nothing left to link
    }
    if (link && current) current->AddToQueueWhenReady();
    if (BudgetUsed()) co_await EndOfFrame{};
    if (StopSpawning) keepGoing = false;
}

// Counts positions around o that have no chunk or one still Fresh; 0 means the fill is complete.
// The range tests have to match those in SpawnSequence, or the count would include chunks that are
// never spawned.
int ChunkManager::MissingAround(const Index& o) {
    const int r = Engine::ChunkSpawnDistance, h = Engine::HeightRange;
    const float diamond = static_cast<float>(r) * 1.3f;
    int missing = 0;
    for (int x = o.x - r; x <= o.x + r; ++x)
        for (int y = o.y - r; y <= o.y + r; ++y)
            for (int z = o.z - r; z <= o.z + r; ++z) {
                if (std::abs(y) > h || static_cast<float>(std::abs(o.x - x) + std::abs(o.z - z)) >= diamond) continue;
                const Chunk* c = GetChunkComponent(x, y, z);
                missing += !c || c->Fresh;
            }
    return missing;
}

void ChunkManager::EndSequence() {
    SpawningChunks = false;
    Application::ReleaseUnusedAssets();
    Done = true;
    StopSpawning = false;
    // Moved out first, so the shared list is already empty while chunks are being flagged. Refs to
    // chunks destroyed during the sequence are empty and skipped.
    std::vector<Ref<Chunk>> doomed = std::move(ChunksToDestroy);
    ChunksToDestroy.clear();
    for (const Ref<Chunk>& c : doomed)
        if (c) c->FlagToRemove();
}

// ---- ChunkExtension ----

void ChunkExtension::Awake() {
    // Objects without a mesh renderer go to the no-collide layer; the others keep their layer.
    if (!gameObject()->GetComponent("MeshRenderer")) gameObject()->SetLayer(kNoCollideLayer);
}

}  // namespace dravik
