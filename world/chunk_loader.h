// world/chunk_loader.h
//
// On the player's object: asks the chunk manager for a spawn sequence each
// time the player walks into another chunk, once the world has started. In
// a shared world it also waits for the connection and tells the server where
// the player is; the sync layer supplies those reports.
#pragma once

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "world/index.h"

#include <glm/vec3.hpp>

#include <functional>
#include <optional>
#include <vector>

namespace dravik {

class ChunkLoader : public Component {
    DRAVIK_COMPONENT(ChunkLoader, Component)
public:
    std::optional<Index> LastPos;  // none until the first frame
    Index currentPos;

    // Set by the sync layer: the player's chunk, and its spawn range, to the server.
    static inline std::function<void(const Index&)> UpdatePlayerPosition;
    static inline std::function<void(int)> UpdatePlayerRange;

    void Start() override;
    void Update() override;
    // A shared world's client, once connected: the first report as soon as
    // the network object exists.
    void OnConnectedToServer();

private:
    Routine ReportWhenNetworkExists();
    static bool TracksPosition();
};

// Walks its object through listed points at a set speed, for headless runs
// and tests; at the last point, once the fill there is done, it can save
// the world at once.
class PathWalker : public Component {
    DRAVIK_COMPONENT(PathWalker, Component)
public:
    std::vector<glm::vec3> Points;  // world positions, in order
    float Speed = 4.f;              // units per second
    bool SaveAtEnd = false;
    bool Finished = false;

    static void Reflect(Reflector<PathWalker>& r);
    void Update() override;

private:
    size_t next = 0;
};

}  // namespace dravik
