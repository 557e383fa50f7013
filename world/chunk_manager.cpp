#include "world/chunk_manager.h"

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/type_info.h"
#include "world/chunk.h"

namespace dravik {

DRAVIK_TYPE(ChunkManager)
DRAVIK_TYPE(ChunkExtension)

void ChunkManager::Reflect(Reflector<ChunkManager>& r) { r.Field("ChunkObject", &ChunkManager::ChunkObject); }

void ChunkManager::RegisterChunk(Chunk* chunk) {
    auto [it, added] = Chunks.try_emplace(chunk->ChunkIndex, chunk);
    if (!added && it->second != chunk) {
        // Two chunks at one index would save over each other; the newer one wins
        // the registry so look-ups see the chunk that is being filled now.
        Log::Warning("Kubrel: Chunk {} was created twice; the newer chunk replaces the older in the registry.",
                     chunk->ChunkIndex.ToString());
        it->second = chunk;
    }
}

void ChunkManager::UnregisterChunk(Chunk* chunk) {
    auto it = Chunks.find(chunk->ChunkIndex);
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

void ChunkExtension::Awake() {
    if (!gameObject()->GetComponent("MeshRenderer")) gameObject()->SetLayer(kNoCollideLayer);
}

}  // namespace dravik
