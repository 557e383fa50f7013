// world/kubrel_server.h
//
// The host's half of a shared voxel world, on the network object: it serves
// chunk data to clients from per-client queues within the frame's chunk
// budget, applies every edit to its own world first and forwards it to the
// clients whose view holds the chunk, tracks where each client stands, and
// autosaves. Nothing a client sends is applied before it is checked.
#pragma once

#include "engine/core/component.h"
#include "engine/net/net_codec.h"
#include "engine/net/net_session.h"
#include "engine/net/network_player.h"
#include "world/index.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace dravik {

class Chunk;

// What the host served and refused since the network object was made.
struct KubrelServerStats {
    int64_t requestsServed = 0;
    int64_t requestsRefused = 0;
    int64_t editsServed = 0;
    int64_t editsRefused = 0;
    int64_t bytesSent = 0;  // chunk data and forwarded edits, payload only
    // Forwarded edits that waited behind a chunk reply, and how long.
    int64_t editsHeld = 0;
    double heldSeconds = 0;
    double heldSecondsMax = 0;
};

class KubrelServer : public Component {
    DRAVIK_COMPONENT(KubrelServer, Component)
public:
    bool EnableDebugLog = false;
    float AutosaveTime = 0.f;   // seconds; 0.0001 or less: no autosave
    float autosaveTimer = 0.f;  // seconds
    std::map<NetworkPlayer, Index> PlayerPositions;
    std::map<NetworkPlayer, int> PlayerChunkSpawnDistances;

    // Set by the game flow: whether a player has a live character, whose
    // edits count. Without it every connected client may edit.
    static inline std::function<bool(NetworkPlayer)> HasLiveCharacter;
    static inline KubrelServerStats Stats;

    static void Reflect(Reflector<KubrelServer>& r);
    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationQuit() override;

    // Remote calls from clients; the first argument must be the caller itself.
    void SendVoxelData(NetworkPlayer player, int chunkx, int chunky, int chunkz, NetworkMessageInfo info);
    void ServerPlaceBlock(NetworkPlayer sender, int x, int y, int z, int chunkx, int chunky, int chunkz, int data,
                          NetworkMessageInfo info);
    void ServerChangeBlock(NetworkPlayer sender, int x, int y, int z, int chunkx, int chunky, int chunkz, int data,
                           NetworkMessageInfo info);
    void UpdatePlayerPosition(NetworkPlayer player, int chunkx, int chunky, int chunkz, NetworkMessageInfo info);
    void UpdatePlayerRange(NetworkPlayer player, int range, NetworkMessageInfo info);

    void OnPlayerConnected(NetworkPlayer player);
    void OnPlayerDisconnected(NetworkPlayer player);

    void DistributeChange(NetworkPlayer sender, int x, int y, int z, int chunkx, int chunky, int chunkz, int data,
                          bool isChangeBlock);
    void ApplyOnServer(int x, int y, int z, int chunkx, int chunky, int chunkz, int data, bool isChangeBlock);
    // A block rule's write on the host: applied now, sent to the clients as
    // a change once the edit that caused it has gone out.
    void FollowUp(Chunk& chunk, const Index& voxel, BlockId data);
    bool IsWithinRange(NetworkPlayer player, const Index& chunkIndex) const;
    void ResetPlayerData();

    // How far from its reported chunk a client holds chunks, per axis:
    // the 1.3 diamond, the despawn margin and one ring of neighbours.
    int ForwardRange(NetworkPlayer player) const;
    // Unacknowledged bytes past which a client gets no more chunk data
    // until it catches up: a client is served no faster than it reads.
    static inline uint64_t ServeWindowBytes = 512 * 1024;
    // Requests one client may have waiting at once.
    int QueueCap(NetworkPlayer player) const;
    size_t QueuedRequests(NetworkPlayer player) const;
    // Edits for the client waiting behind a chunk reply still on its way.
    size_t HeldEdits(NetworkPlayer player) const;
    // The bulk lane of a chunk's replies.
    static size_t LaneOf(const Index& chunk);

    // A host leaving its level saves first, so no edit it took is lost.
    static void SaveHostWorld();

    static NetBytes GetBytes(std::u16string_view text);
    static void GetBytes(std::u16string_view text, NetBytes& out);  // reuses out's capacity

private:
    struct Queue {
        std::deque<Index> order;
        std::unordered_set<Index, IndexHash> queued;
        int64_t served = 0;  // since the client's first request
    };
    // A refusal line at most once a second per client, with how many it stands for.
    struct RefusalLog {
        double nextAt = 0;
        int64_t unsaid = 0;
    };

    bool FromItself(NetworkPlayer claimed, const NetworkMessageInfo& info) const;
    bool EditAllowed(NetworkPlayer sender, int x, int y, int z, const Index& chunk, int data);
    bool RequestInRange(NetworkPlayer player, const Index& chunk) const;
    void RefuseRequest(NetworkPlayer player, const Index& chunk, const char* why);
    struct Change {
        Index voxel, chunk;
        int data = 0;
    };

    // An edit for one client, as Forward sends it.
    struct Edit {
        const char* method = nullptr;
        NetworkPlayer sender;
        Index voxel, chunk;
        int data = 0;
        double heldSince = 0;  // realtime; set only while it waits
    };
    // Chunk replies travel apart from edits (Delivery::Bulk). An edit to a
    // chunk whose reply the client has not acknowledged yet waits here, and
    // every edit after it waits behind it: a client sees the edits in the
    // order made, and each one after the reply it changes.
    // A chunk's replies always take the lane of its index, so two replies
    // for one chunk never swap.
    struct Outgoing {
        std::unordered_map<Index, uint64_t, IndexHash> replyEnds;  // chunk: lane offset its last reply ends at
        std::deque<std::pair<uint64_t, Index>> replies[kBulkLanes];  // per lane, in the order served
        std::deque<Edit> held;
    };

    bool MustWait(NetworkPlayer player, const Index& chunk);
    void ReleaseHeld();
    void SendEdit(NetworkPlayer player, const Edit& edit);

    void ServeQueues();
    // The client may have another reply now: what it has not acknowledged
    // yet is under the window.
    static bool CanTake(NetworkPlayer player);
    std::map<NetworkPlayer, Queue>::iterator LeastServed();
    void ServeFront(NetworkPlayer player, Queue& q);
    void Forward(const char* method, NetworkPlayer sender, const Index& voxel, const Index& chunk, int data);
    static void HoldEdited(Chunk& chunk);
    void Serve(NetworkPlayer player, const Index& chunk);
    void Autosave();
    void ReceiveEdit(NetworkPlayer sender, int x, int y, int z, int chunkx, int chunky, int chunkz, int data,
                     bool isChangeBlock, const NetworkMessageInfo& info);

    std::map<NetworkPlayer, Queue> queues;
    std::map<NetworkPlayer, RefusalLog> refusals;
    std::map<NetworkPlayer, Outgoing> outgoing;
    std::vector<Change> followUps;  // made by the edit being applied
    NetworkPlayer nextToServe{0};  // round-robin: the first client served next frame
    bool savedOnLeaving = false;
};

}  // namespace dravik
