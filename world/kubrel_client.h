// world/kubrel_client.h
//
// A peer's half of a shared voxel world, on the network object: it asks the
// host for the data of new chunks, takes a reply only once it has checked
// all of it, sends this player's edits and position to the host, and applies
// the edits the host forwards. The host runs the same receivers in-process.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/net/net_codec.h"
#include "engine/net/network_player.h"
#include "engine/net/net_session.h"
#include "world/index.h"
#include "world/voxel_info.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

namespace dravik {

class Chunk;

class KubrelClient : public Component {
    DRAVIK_COMPONENT(KubrelClient, Component)
public:
    // Chunks asked of the host and not answered yet; Chunk::CurrentChunkDataRequests is its size.
    static inline std::unordered_set<Index, IndexHash> OpenRequests;
    // Set by the game flow: back to the menu with this popup text, once the
    // host is lost ("Disconnected from server!") or sent data we refused.
    static inline std::function<void(const std::string&)> LeaveWithMessage;

    // For the bot's final check of chunks that have their data: Refetch asks
    // the host for one again, and its answer goes to RefetchedData, checked
    // whole, without touching the chunk.
    static inline std::function<void(const Index&, const NetBytes&)> RefetchedData;
    static void Refetch(const Index& index);

    void Awake() override;
    void OnDestroy() override;

    // Edits from the editing calls (by message), to the host.
    void SendPlaceBlock(const VoxelInfo& voxelInfo, BlockId data);
    void SendChangeBlock(const VoxelInfo& voxelInfo, BlockId data);
    static void UpdatePlayerPosition(const Index& index);
    static void UpdatePlayerPosition(int x, int y, int z) { UpdatePlayerPosition(Index(x, y, z)); }
    static void UpdatePlayerRange(int range);

    // Remote calls from the host only.
    void ReceiveVoxelData(int chunkx, int chunky, int chunkz, NetBytes data);
    void ReceivePlaceBlock(NetworkPlayer sender, int x, int y, int z, int chunkx, int chunky, int chunkz, int data);
    void ReceiveChangeBlock(NetworkPlayer sender, int x, int y, int z, int chunkx, int chunky, int chunkz, int data);

    void OnConnectedToServer();
    void OnDisconnectedFromServer(NetworkDisconnection reason);

    // A new chunk of a client asks for its data (the chunk's own routine).
    static void RequestChunkData(Chunk& chunk);
    static std::u16string GetString(std::span<const uint8_t> bytes);
    static void GetString(std::span<const uint8_t> bytes, std::u16string& out);  // reuses out's capacity
    // The whole reply against the chunk it is for: even length, at most
    // 4·S³ bytes, no empty run, runs adding up to S³ exactly, known ids.
    // Empty when it fits, else why not.
    static std::string CheckChunkData(std::span<const uint8_t> bytes, int sideLength);

private:
    static Routine RequestWhenAllowed(Ref<Chunk> chunk);
    static void Connected();
    static void SendToServer(std::string_view method, const VoxelInfo& info, BlockId data);
    static Chunk* EditTarget(int x, int y, int z, int chunkx, int chunky, int chunkz);
    void RefuseChunkData(const Index& index, size_t bytes, const std::string& why);
    static inline std::unordered_set<Index, IndexHash> refetching;
};

}  // namespace dravik
