// apps/dravik-server/bot_world.h
//
// The bot's side of the shared world: which of its edits came back from the
// host, the spawn area it waits for, where its next edit goes, and the final
// comparison of every chunk it holds with a fresh copy from the host.
#pragma once

#include "engine/core/component.h"
#include "engine/net/net_codec.h"
#include "engine/net/network_player.h"
#include "world/index.h"

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace dravik {

class Chunk;

// Rides on the network object next to KubrelClient and hears the same
// forwarded edits; counts those the host sends back as ours, and times each
// from when we sent it (wall clock) to its echo.
class EditEchoCounter : public Component {
    DRAVIK_COMPONENT(EditEchoCounter, Component)
public:
    static inline int64_t Echoed = 0;
    static inline std::vector<float> EchoMs;  // one per echoed edit, in the order they came back

    static void Sent(const Index& voxel, const Index& chunk);
    void ReceivePlaceBlock(NetworkPlayer sender, int x, int y, int z, int chunkx, int chunky, int chunkz, int data);
    void ReceiveChangeBlock(NetworkPlayer sender, int x, int y, int z, int chunkx, int chunky, int chunkz, int data);

private:
    struct Waiting {
        Index voxel, chunk;
        double sentAt;
    };
    static void Heard(NetworkPlayer sender, const Index& voxel, const Index& chunk);
    static inline std::deque<Waiting> waiting;  // sent and not yet back, oldest first
};

// The chunk positions a spawn around `origin` fills (the spawn cube cut to
// the height range and the ×1.3 diamond), watched until each has its
// blocks. Each update looks only at those still without.
class SpawnAreaWatch {
public:
    SpawnAreaWatch() = default;
    explicit SpawnAreaWatch(const Index& origin);
    void Update();
    int Total() const { return total; }
    int WithData() const { return total - static_cast<int>(missing.size()); }
    bool Complete() const { return missing.empty(); }

private:
    std::vector<Index> missing;
    int total = 0;
};

// Where the bot edits next: a voxel of a chunk it holds near itself, a
// third of the time on a chunk border and a third in the chunks around the
// spawn, which every bot passes through.
class EditPicker {
public:
    EditPicker(uint32_t seed, const Index& spawnChunk);
    struct Pick {
        Chunk* chunk = nullptr;
        Index voxel;
        bool border = false;
        bool shared = false;
    };
    // Nothing when no chunk near `here` has its data yet.
    Pick Next(const Index& here);
    // A block id to place: a real block type, never the floor's.
    uint16_t NextBlock();

private:
    std::mt19937 rng;
    Index spawn;
    std::vector<uint16_t> placeable;
    std::vector<Chunk*> near, shared;
};

// Asks the host again for every chunk held with its data and compares each
// answer with our copy when it arrives, without applying it.
class ChunkCheck {
public:
    void Start();
    // Asks for more while fewer than a client's open requests are out: a
    // check is paced as a client fetches, not all of a bot's chunks at once.
    void Update();
    bool Done() const { return pending.empty(); }
    size_t Checked() const { return checked; }
    size_t Unanswered() const { return pending.size(); }
    const std::vector<Index>& Desyncs() const { return desyncs; }
    void Stop();  // answers after this are not ours to check

private:
    void Compare(const Index& index, const NetBytes& data);
    std::unordered_set<Index, IndexHash> pending;
    std::vector<Index> toAsk;
    size_t asked = 0, answered = 0;
    std::vector<Index> desyncs;
    std::vector<uint16_t> fresh;
    std::u16string text;
    size_t checked = 0;
};

}  // namespace dravik
