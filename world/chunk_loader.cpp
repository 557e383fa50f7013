#include "world/chunk_loader.h"

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "world/chunk_manager.h"
#include "world/connection_initializer.h"
#include "world/engine.h"

#include <glm/geometric.hpp>

namespace dravik {

DRAVIK_METHODS(ChunkLoader, Msg(&ChunkLoader::OnConnectedToServer))
DRAVIK_TYPE(PathWalker)

bool ChunkLoader::TracksPosition() { return Engine::EnableMultiplayer && Engine::MultiplayerTrackPosition; }

void ChunkLoader::Update() {
    if (!Engine::Initialized || !ChunkManager::Initialized) return;
    // A shared world whose connection is still coming fills from the host,
    // not from here; offline, the same level fills itself.
    if (Engine::EnableMultiplayer && !Network::isClient() && !Network::isServer() &&
        ConnectionInitializer::JoinPending())
        return;
    currentPos = Engine::PositionToChunkIndex(transform()->position());
    if (!LastPos || *LastPos != currentPos) {
        // The host hears the new position before the requests for the new
        // area, or it would refuse them as out of range.
        if (TracksPosition() && Network::isClient() && Engine::KubrelNetwork && UpdatePlayerPosition)
            UpdatePlayerPosition(currentPos);
        ChunkManager::SpawnChunks(currentPos);
    }
    LastPos = currentPos;
}

void ChunkLoader::Start() {
    // Joined in the menu, before this object existed: no connect message comes.
    if (Network::isClient()) OnConnectedToServer();
}

void ChunkLoader::OnConnectedToServer() {
    if (TracksPosition()) StartRoutine(ReportWhenNetworkExists());
}

Routine ChunkLoader::ReportWhenNetworkExists() {
    while (!Engine::KubrelNetwork || !LastPos) {
        if (!Network::isClient()) co_return;
        co_await EndOfFrame{};
    }
    if (UpdatePlayerPosition) UpdatePlayerPosition(currentPos);
    if (UpdatePlayerRange) UpdatePlayerRange(Engine::ChunkSpawnDistance);
}

// ---- PathWalker ----

void PathWalker::Reflect(Reflector<PathWalker>& r) {
    r.Field("Points", &PathWalker::Points).Field("Speed", &PathWalker::Speed).Field("SaveAtEnd", &PathWalker::SaveAtEnd);
}

void PathWalker::Update() {
    if (Finished) return;
    if (next >= Points.size()) {
        // The save waits for the fill around the last point, so it holds what the walk reached.
        if (SaveAtEnd && (!ChunkManager::Done || !ChunkManager::ChunkUpdateQueue.empty())) return;
        Finished = true;
        if (SaveAtEnd && !Engine::SaveWorldInstant()) Log::Error("Kubrel: The walk's world save did not write every file.");
        return;
    }
    const glm::vec3 here = transform()->position();
    const glm::vec3 to = Points[next] - here;
    const float step = Speed * Time::deltaTime();
    const float left = glm::length(to);
    if (left <= step) {
        transform()->SetPosition(Points[next]);
        ++next;
    } else {
        transform()->SetPosition(here + to * (step / left));
    }
}

}  // namespace dravik
