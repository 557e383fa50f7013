// world/chunk_manager.h
//
// The registry of every chunk that exists, keyed by chunk index, and the
// component that owns it on the world object. Spawning and the update queue
// build on this registry.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "world/index.h"

#include <unordered_map>

namespace dravik {

class Chunk;

class ChunkManager : public Component {
    DRAVIK_COMPONENT(ChunkManager, Component)
public:
    Ref<GameObject> ChunkObject;  // the chunk template

    // Chunks from creation to removal. Index is one-to-one with its text
    // form, so keying by Index gives the same map without building strings.
    static inline std::unordered_map<Index, Chunk*, IndexHash> Chunks;

    static void Reflect(Reflector<ChunkManager>& r);

    static void RegisterChunk(Chunk* chunk);
    static void UnregisterChunk(Chunk* chunk);
    static GameObject* GetChunk(int x, int y, int z) { return GetChunk(Index(x, y, z)); }
    static GameObject* GetChunk(const Index& index);
    static Chunk* GetChunkComponent(int x, int y, int z) { return GetChunkComponent(Index(x, y, z)); }
    static Chunk* GetChunkComponent(const Index& index);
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
