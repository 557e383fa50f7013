// world/chunk_manager.h
//
// The registry of every chunk that exists, keyed by chunk index, and the
// component on the world object that keeps the world filled around the
// player: spawn sequences that create chunks ring by ring within a frame
// budget, the update queue that meshes chunks once their neighbours have
// data, and the marking of far chunks for removal.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/core/stopwatch.h"
#include "world/index.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

namespace dravik {

class Chunk;

// What the world did since the manager started; the headless runs print it.
struct ChunkStats {
    int64_t created = 0;
    int64_t loaded = 0;
    int64_t generated = 0;
    int64_t meshed = 0;
    int64_t saved = 0;
    int64_t destroyed = 0;
    int64_t peakRegistered = 0;
    int64_t framesOverBudget = 0;
    double worstOvershootSeconds = 0;  // beyond the budget, in the worst frame
};

class ChunkManager : public Component {
    DRAVIK_COMPONENT(ChunkManager, Component)
public:
    Ref<GameObject> ChunkObject;  // the chunk template

    // Chunks from creation to removal. Index is one-to-one with its text
    // form, so keying by Index gives the same map without building strings.
    static inline std::unordered_map<Index, Chunk*, IndexHash> Chunks;
    static inline std::deque<Ref<Chunk>> ChunkUpdateQueue;
    static inline std::vector<Ref<Chunk>> ChunksToDestroy;
    static inline int SpawnQueue = 0;  // 1 while a request waits for the running sequence to stop
    static inline Index LastRequest;
    static inline bool Done = true;
    static inline bool SpawningChunks = false;
    static inline bool ProcessChunkQueueLoopActive = false;
    static inline int SavesThisFrame = 0;
    static inline bool StopSpawning = false;
    static inline bool Initialized = false;
    static inline ChunkStats Stats;

    static void Reflect(Reflector<ChunkManager>& r);
    void Start() override;
    void Update() override;

    // False (with a log line) when a live chunk already holds the index.
    static bool RegisterChunk(Chunk* chunk);
    // Removes the chunk's own entry only; another chunk at its index keeps its place.
    static void UnregisterChunk(Chunk* chunk);
    static GameObject* GetChunk(int x, int y, int z) { return GetChunk(Index(x, y, z)); }
    static GameObject* GetChunk(const Index& index);
    static Chunk* GetChunkComponent(int x, int y, int z) { return GetChunkComponent(Index(x, y, z)); }
    static Chunk* GetChunkComponent(const Index& index);

    static void SpawnChunks(int x, int y, int z) { SpawnChunks(Index(x, y, z)); }
    static void SpawnChunks(const Index& index);
    static void SpawnChunks(const glm::vec3& position);
    static void SpawnChunks(float x, float y, float z) { SpawnChunks(glm::vec3(x, y, z)); }
    void TrySpawnChunks(int x, int y, int z) { TrySpawnChunks(Index(x, y, z)); }
    void TrySpawnChunks(const Index& index);
    void StartSpawnChunks(int originX, int originY, int originZ);

    static GameObject* SpawnChunk(int x, int y, int z) { return SpawnChunk(Index(x, y, z)); }
    static GameObject* SpawnChunk(const Index& index);
    static GameObject* SpawnChunkFromServer(int x, int y, int z) { return SpawnChunkFromServer(Index(x, y, z)); }
    static GameObject* SpawnChunkFromServer(const Index& index);
    static void AddChunkToUpdateQueue(Chunk* chunk);
    void ProcessChunkQueue();

    // A new chunk object of the template at the index, or none (no manager,
    // no template, or the registry refused it).
    static Chunk* CreateChunk(const Index& index);
    // True once this frame's share of chunk work is used (that part of the
    // frame's time); counts from the start of the frame, whatever ran before.
    static bool BudgetUsed(double share = 1.0);
    static double targetFrameDuration() { return frameBudget; }
    // Positions of the spawn area around the origin that hold no meshed-or-
    // queued chunk yet: 0 once a fill there is complete.
    static int MissingAround(const Index& origin);

private:
    Routine SpawnSequence(Index origin, int range);
    Routine ProcessChunkQueueLoop();
    // Runs one position of a sequence; false when the sequence must end.
    Routine SpawnAt(Index position, bool& keepGoing);
    void EndSequence();
    static void ResetClassState();
    static void ClearQueue();
    void NoteFrameOverrun();
    bool ReadTemplateScale();

    static inline double frameBudget = 1.0 / 60.0;
    static inline Stopwatch frameStopwatch;
    static inline int64_t lastWorkFrame = -1;
    static inline double lastWorkElapsed = 0;
};

// Marks the objects the mesh builder hangs under a chunk; a ray that hits
// one belongs to the parent chunk.
class ChunkExtension : public Component {
    DRAVIK_COMPONENT(ChunkExtension, Component)
public:
    // Without a renderer the object is collision only: it goes to the no-collide layer.
    void Awake() override;
};

// Reserved for geometry that takes part in ray casts but in no collision.
constexpr int kNoCollideLayer = 26;

}  // namespace dravik
