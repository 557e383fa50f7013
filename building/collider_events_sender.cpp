#include "building/collider_events_sender.h"

#include "engine/core/instantiator.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "world/chunk.h"
#include "world/engine.h"
#include "world/voxel_events.h"

namespace dravik {

DRAVIK_TYPE(ColliderEventsSender)

namespace {

// The handler runs on an inactive copy of the block's template, as the
// editing calls do: the copy's own hooks never run, and it goes at the end
// of the frame.
GameObject* TemporaryCopy(BlockId id) {
    const GameObject* original = Engine::GetVoxelGameObject(id);
    if (!original) return nullptr;
    StagedTree tree = Instantiator::CloneStaged(original);
    GameObject* copy = tree.root.get();
    copy->SetActive(false);
    Scene::AddTree(std::move(tree.root), std::move(tree.descendants));
    return copy;
}

}  // namespace

void ColliderEventsSender::Update() {
    const glm::vec3 position = transform()->position();
    GameObject* chunkObject = Engine::PositionToChunk(position);
    Chunk* chunk = chunkObject ? chunkObject->GetComponent<Chunk>() : nullptr;
    if (!chunk) return;
    const Index index = chunk->PositionToVoxelIndex(position);
    const VoxelInfo info(index, chunk);
    if (GameObject* copy = TemporaryCopy(chunk->GetVoxel(index))) {
        if (auto* events = copy->GetComponent<VoxelEvents>()) {
            if (LastChunk.get() == chunk && index.IsEqual(LastIndex)) events->OnBlockStay(gameObject(), info);
            else events->OnBlockEnter(gameObject(), info);
        }
        Scene::Destroy(copy);
    }
    LastIndex = index;
    LastChunk = chunk;
}

}  // namespace dravik
