/*
 * Tracks what a bot expects of the host's world and what it finds there. Edits are queued when
 * sent and matched with their echoes; the spawn area is a list that shrinks as chunks fill; new
 * edits are picked from chunks that hold data; and the last check fetches each chunk again and
 * compares it. All of them read the live chunk manager, so a chunk is looked up by its index each
 * time, as it may have been let go since.
 */
#include "apps/dravik-server/bot_world.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "world/chunk.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/kubrel_client.h"
#include "world/rle.h"
#include "world/voxel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace dravik {

DRAVIK_METHODS(EditEchoCounter,
    Rpc(&EditEchoCounter::ReceivePlaceBlock, Sender::Server, Delivery::Urgent),
    Rpc(&EditEchoCounter::ReceiveChangeBlock, Sender::Server, Delivery::Urgent))

void EditEchoCounter::Sent(const Index& voxel, const Index& chunk) {
    waiting.push_back({voxel, chunk, Time::WallClock()});
}

// The host forwards edits in the order it takes them, so ours come back
// oldest first; one it refused never does and is passed over by the next.
void EditEchoCounter::Heard(NetworkPlayer sender, const Index& voxel, const Index& chunk) {
    // Other players' edits arrive here too; the sender is the player who made the edit.
    if (sender != Network::player()) return;
    ++Echoed;
    // Finds the oldest match, as the same voxel may be edited twice before the first echo is back.
    // An echo without a match is still counted above but gives no time.
    const auto it = std::find_if(waiting.begin(), waiting.end(),
                                 [&](const Waiting& w) { return w.voxel == voxel && w.chunk == chunk; });
    if (it == waiting.end()) return;
    EchoMs.push_back(static_cast<float>((Time::WallClock() - it->sentAt) * 1000.0));
    // Drops the match and everything older. With A, B and C waiting, an echo of B times B and
    // leaves only C, A having been passed over.
    waiting.erase(waiting.begin(), it + 1);
}

void EditEchoCounter::ReceivePlaceBlock(NetworkPlayer sender, int x, int y, int z, int chunkx, int chunky, int chunkz,
                                        int) {
    Heard(sender, Index(x, y, z), Index(chunkx, chunky, chunkz));
}

void EditEchoCounter::ReceiveChangeBlock(NetworkPlayer sender, int x, int y, int z, int chunkx, int chunky, int chunkz,
                                         int) {
    Heard(sender, Index(x, y, z), Index(chunkx, chunky, chunkz));
}

namespace {

// A chunk flagged for removal counts as absent even though its blocks are still there.
bool HasData(const Chunk* c) { return c && c->VoxelsDone && !c->FlaggedToRemove; }

// The positions of a spawn around `o`, as the chunk manager fills them.
template <typename Visit>
void ForSpawnArea(const Index& o, int r, Visit visit) {
    const int h = Engine::HeightRange;
    // Cuts the corners off the square: with r = 4 the limit is 5.2, so an offset of 4,1 is in and
    // 4,2 is out. The height test is on y itself, not on its distance from the origin.
    const float diamond = static_cast<float>(r) * 1.3f;
    for (int x = o.x - r; x <= o.x + r; ++x)
        for (int y = o.y - r; y <= o.y + r; ++y)
            for (int z = o.z - r; z <= o.z + r; ++z)
                if (std::abs(y) <= h && static_cast<float>(std::abs(o.x - x) + std::abs(o.z - z)) < diamond)
                    visit(Index(x, y, z));
}

}  // namespace

SpawnAreaWatch::SpawnAreaWatch(const Index& origin) {
    ForSpawnArea(origin, Engine::ChunkSpawnDistance, [&](const Index& at) { missing.push_back(at); });
    total = static_cast<int>(missing.size());
}

void SpawnAreaWatch::Update() {
    // A position that once had its data is never looked at again, even if its chunk is dropped
    // later.
    std::erase_if(missing, [](const Index& at) { return HasData(ChunkManager::GetChunkComponent(at)); });
}

// ---- EditPicker ----

EditPicker::EditPicker(uint32_t seed, const Index& spawnChunk) : rng(seed), spawn(spawnChunk) {
    // The table has holes between its ids; asking the engine about one logs.
    for (size_t id = 1; id < Engine::Blocks.size() && id < kNotLoaded; ++id) {
        const GameObject* entry = Engine::Blocks.entries[id].get();
        if (id != kIndestructibleBlock && entry && entry->GetComponent<Voxel>())
            placeable.push_back(static_cast<uint16_t>(id));
    }
}

uint16_t EditPicker::NextBlock() {
    // With nothing to place, the empty block stands in, which keeps the distribution below from
    // getting an empty range.
    if (placeable.empty()) return kEmptyBlock;
    return placeable[std::uniform_int_distribution<size_t>(0, placeable.size() - 1)(rng)];
}

EditPicker::Pick EditPicker::Next(const Index& here) {
    // Well inside what we hold, so the chunk is still ours when the echo comes.
    near.clear();
    ForSpawnArea(here, std::max(1, Engine::ChunkSpawnDistance - 1), [&](const Index& at) {
        Chunk* c = ChunkManager::GetChunkComponent(at);
        if (HasData(c)) near.push_back(c);
    });
    shared.clear();
    // Up to 18 chunks: three by three around the spawn, on its own layer and the one below.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 0; ++dy)
            for (int dz = -1; dz <= 1; ++dz) {
                Chunk* c = ChunkManager::GetChunkComponent(spawn.x + dx, spawn.y + dy, spawn.z + dz);
                if (HasData(c)) shared.push_back(c);
            }
    Pick pick;
    if (near.empty()) return pick;
    const int s = Engine::ChunkSideLength;
    std::uniform_int_distribution<int> cell(0, s - 1);
    // 0 asks for a border voxel, 1 for a chunk near the spawn, 2 for neither. When no spawn chunk
    // has data, 1 falls back to the chunks nearby and is not reported as shared.
    const int kind = std::uniform_int_distribution<int>(0, 2)(rng);
    pick.shared = kind == 1 && !shared.empty();
    const std::vector<Chunk*>& from = pick.shared ? shared : near;
    pick.chunk = from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
    int v[3] = {cell(rng), cell(rng), cell(rng)};
    pick.border = kind == 0;
    // Moves one random axis to a face, 0 or 15 for a side of 16. A voxel that lies on a face by
    // chance is not marked as a border one.
    if (pick.border) v[std::uniform_int_distribution<int>(0, 2)(rng)] = (rng() & 1) ? s - 1 : 0;
    pick.voxel = Index(v[0], v[1], v[2]);
    return pick;
}

// ---- ChunkCheck ----

void ChunkCheck::Start() {
    // The callback holds this object, so Stop must run before the check is destroyed.
    KubrelClient::RefetchedData = [this](const Index& index, const NetBytes& data) { Compare(index, data); };
    for (const auto& [index, chunk] : ChunkManager::Chunks)
        if (HasData(chunk)) pending.insert(index);
    // The order of asking needs its own copy, since pending shrinks with every answer.
    toAsk.assign(pending.begin(), pending.end());
    Update();
}

void ChunkCheck::Update() {
    // Limits the requests in flight: with 8 allowed, 10 asked and 4 answered, two more go out. A
    // setting of zero or less means 256 here.
    const size_t open = Engine::MaxChunkDataRequests > 0 ? static_cast<size_t>(Engine::MaxChunkDataRequests) : 256;
    while (asked < toAsk.size() && asked - answered < open) KubrelClient::Refetch(toAsk[asked++]);
}

void ChunkCheck::Stop() { KubrelClient::RefetchedData = nullptr; }

void ChunkCheck::Compare(const Index& index, const NetBytes& data) {
    // An index not pending, such as a second answer for the same chunk, is ignored.
    if (!pending.erase(index)) return;
    ++answered;
    const Chunk* chunk = ChunkManager::GetChunkComponent(index);
    if (!HasData(chunk)) return;  // let go while we asked: nothing left to compare
    ++checked;
    // The reply was checked whole before it reached us; decoding it cannot fail part way.
    KubrelClient::GetString(data, text);
    // Filled with the not-loaded mark first, so a cell the decoding leaves alone does not pass for
    // a block from the host.
    fresh.assign(chunk->VoxelData.size(), kNotLoaded);
    const RleResult result = RleDecode(text, fresh);
    if (result.status == RleStatus::Ok && fresh == chunk->VoxelData) return;
    // The size stands for no difference found; the log line tests for it before using it as an
    // index.
    size_t differing = 0, first = fresh.size();
    for (size_t i = 0; i < fresh.size(); ++i)
        if (fresh[i] != chunk->VoxelData[i]) {
            ++differing;
            first = std::min(first, i);
        }
    // The first difference, as a voxel index (x fastest), with both ids.
    const int s = chunk->SideLength;
    // For a side of 16, position 300 is voxel 12,2,1: 300 % 16, then 18 % 16, then 300 / 256.
    const int at = static_cast<int>(first);
    Log::Error("Bot: chunk {} differs from the host's in {} of {} blocks; the first at {},{},{}: host {}, ours {}",
               index.ToString(), differing, fresh.size(), at % s, at / s % s, at / (s * s),
               first < fresh.size() ? fresh[first] : 0, first < fresh.size() ? chunk->VoxelData[first] : 0);
    desyncs.push_back(index);
}

}  // namespace dravik
