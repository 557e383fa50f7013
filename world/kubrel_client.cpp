#include "world/kubrel_client.h"

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "world/chunk.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/kubrel_server.h"
#include "world/rle.h"
#include "world/voxel.h"

#include <vector>

namespace dravik {

DRAVIK_METHODS(KubrelClient,
    // Chunk data goes beside the edits, so a lost packet of a first view
    // holds back no edit; the host keeps an edit behind the reply it changes.
    // Edits keep their order on the urgent channel, beside the game's other
    // calls too: a lost packet of those holds back no edit either.
    Rpc(&KubrelClient::ReceiveVoxelData, Sender::Server, Delivery::Bulk),
    Rpc(&KubrelClient::ReceivePlaceBlock, Sender::Server, Delivery::Urgent),
    Rpc(&KubrelClient::ReceiveChangeBlock, Sender::Server, Delivery::Urgent),
    Msg(&KubrelClient::SendPlaceBlock),
    Msg(&KubrelClient::SendChangeBlock),
    Msg(&KubrelClient::OnConnectedToServer),
    Msg(&KubrelClient::OnDisconnectedFromServer))

namespace {
const char* kMultiplayerDisabled = "Kubrel: Multiplayer is disabled. Unexpected behavior may occur.";

// Null while no network object is set, so callers test the result before they send.
NetworkView* NetworkObjectView() {
    GameObject* network = Engine::KubrelNetwork.get();
    return network ? network->GetComponent<NetworkView>() : nullptr;
}

void SyncRequestCount() { Chunk::CurrentChunkDataRequests = static_cast<int>(KubrelClient::OpenRequests.size()); }
}  // namespace

void KubrelClient::Awake() {
    // The network object reaches a client after its connection, so the
    // connect-time steps run here too.
    if (Network::isClient()) Connected();
}

// An index left in these static sets would take up a slot in the next session, and a chunk at that
// index would never ask for its data.
void KubrelClient::OnDestroy() {
    OpenRequests.clear();
    refetching.clear();
    SyncRequestCount();
}

void KubrelClient::OnConnectedToServer() { Connected(); }

void KubrelClient::Connected() {
    Log::Info("KubrelClient: Connected to server.");
    if (!Engine::EnableMultiplayer) Log::Warning(kMultiplayerDisabled);
    Engine::SaveVoxelData = false;  // the host keeps the world; a client never writes it
}

void KubrelClient::OnDisconnectedFromServer(NetworkDisconnection reason) {
    OpenRequests.clear();
    refetching.clear();
    SyncRequestCount();
    Scene::Destroy(gameObject());
    // Leaving on purpose needs no popup; losing the host does.
    if (reason != NetworkDisconnection::LocalClose && !Network::isServer() && LeaveWithMessage)
        LeaveWithMessage("Disconnected from server!");
}

// ---- requests ----

void KubrelClient::RequestChunkData(Chunk& chunk) { chunk.StartRoutine(RequestWhenAllowed(&chunk)); }

// Looks once per frame for a free slot. With MaxChunkDataRequests at 4 and 3 requests open, the
// first routine to look goes through and makes it 4; the others wait until an answer closes one.
// There is no co_await between the test, the insert and the send, so the slot and the view found
// in the loop still hold at the send.
Routine KubrelClient::RequestWhenAllowed(Ref<Chunk> chunk) {
    // Copied now, because the chunk may be gone by the end of the wait.
    const Index index = chunk->ChunkIndex;
    // A request sent before the network object exists would be lost and
    // still count as open, so it waits for both.
    for (;;) {
        if (!Network::isClient()) {
            OpenRequests.clear();
            SyncRequestCount();
        } else if (NetworkObjectView() &&
                   (Engine::MaxChunkDataRequests == 0 ||
                    static_cast<int>(OpenRequests.size()) < Engine::MaxChunkDataRequests)) {
            break;
        }
        co_await EndOfFrame{};
    }
    // Left behind while it waited: the host would refuse it as out of range
    // and never answer, so the request would stay open for good.
    if (!chunk || chunk->FlaggedToRemove) co_return;
    // Asked already by a chunk that stood here before: its answer fills this one.
    if (!OpenRequests.insert(index).second) co_return;
    SyncRequestCount();
    NetworkObjectView()->RPC("SendVoxelData", RpcTarget::Server, Network::player(), index.x, index.y, index.z);
}

// ---- chunk data ----

void KubrelClient::GetString(std::span<const uint8_t> bytes, std::u16string& out) {
    // Low byte first: 0x34, 0x12 becomes 0x1234. An odd last byte would be dropped, so
    // CheckChunkData refuses odd lengths before this runs on a reply.
    out.resize(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

std::u16string KubrelClient::GetString(std::span<const uint8_t> bytes) {
    std::u16string out;
    GetString(bytes, out);
    return out;
}

namespace {
// The reply rule on its bytes and the text they make: what the host also
// holds its stored chunks to, plus what only the wire can get wrong.
const char* ReplyProblem(size_t bytes, std::u16string_view text, int sideLength) {
    const int64_t volume = int64_t{sideLength} * sideLength * sideLength;
    if (bytes % 2 != 0) return "odd length";
    if (static_cast<int64_t>(bytes) > 4 * volume) return "longer than the chunk can need";
    return RleCheck(text, volume, Engine::Blocks.size());
}
}  // namespace

std::string KubrelClient::CheckChunkData(std::span<const uint8_t> bytes, int sideLength) {
    const char* why = ReplyProblem(bytes.size(), GetString(bytes), sideLength);
    return why ? why : "";
}

void KubrelClient::RefuseChunkData(const Index& index, size_t bytes, const std::string& why) {
    Log::Error("KubrelClient: Refused the data of chunk {} ({} bytes): {}. Leaving the server.", index.ToString(), bytes,
               why);
    Network::Disconnect();
    if (LeaveWithMessage) LeaveWithMessage("The server sent broken data for chunk " + index.ToString() + ".");
}

// Goes round OpenRequests and its limit. The entry in refetching makes ReceiveVoxelData hand the
// answer to RefetchedData; entered without a request sent, it would divert a later ordinary answer
// from its chunk.
void KubrelClient::Refetch(const Index& index) {
    NetworkView* view = NetworkObjectView();
    if (!view || !Network::isClient()) return;
    refetching.insert(index);
    view->RPC("SendVoxelData", RpcTarget::Server, Network::player(), index.x, index.y, index.z);
}

void KubrelClient::ReceiveVoxelData(int chunkx, int chunky, int chunkz, NetBytes data) {
    const Index index(chunkx, chunky, chunkz);
    if (refetching.erase(index)) {
        if (const std::string why = CheckChunkData(data, Engine::ChunkSideLength); !why.empty())
            return RefuseChunkData(index, data.size(), why);
        if (RefetchedData) RefetchedData(index, data);
        return;
    }
    // The answer closes the request even when its chunk is gone, or the
    // open count would stay raised and stall every later request.
    if (OpenRequests.erase(index)) SyncRequestCount();
    Chunk* chunk = ChunkManager::GetChunkComponent(index);
    if (!chunk) return;
    static thread_local std::u16string text;
    GetString(data, text);
    if (const char* why = ReplyProblem(data.size(), text, chunk->SideLength)) return RefuseChunkData(index, data.size(), why);
    const RleResult result = RleDecode(text, chunk->VoxelData);
    chunk->Empty = result.allAir;
    chunk->VoxelsDone = true;
}

// ---- edits ----

void KubrelClient::SendToServer(std::string_view method, const VoxelInfo& info, BlockId data) {
    const Chunk* chunk = info.chunk.get();
    if (!chunk) return;
    const Index& c = chunk->ChunkIndex;
    const Index& v = info.index;
    if (Network::isServer()) {
        // The host edits through the same path as everyone, as itself.
        KubrelServer* server = Engine::KubrelNetwork ? Engine::KubrelNetwork->GetComponent<KubrelServer>() : nullptr;
        NetworkView* view = NetworkObjectView();
        if (!server || !view) return;
        // A direct call has no message info of its own; naming the host as sender lets it pass
        // KubrelServer::FromItself.
        const NetworkMessageInfo self{Network::player(), view->viewID};
        if (method == "ServerChangeBlock")
            server->ServerChangeBlock(Network::player(), v.x, v.y, v.z, c.x, c.y, c.z, data, self);
        else server->ServerPlaceBlock(Network::player(), v.x, v.y, v.z, c.x, c.y, c.z, data, self);
        return;
    }
    if (NetworkView* view = NetworkObjectView())
        view->RPC(method, RpcTarget::Server, Network::player(), v.x, v.y, v.z, c.x, c.y, c.z, static_cast<int>(data));
}

void KubrelClient::SendPlaceBlock(const VoxelInfo& voxelInfo, BlockId data) {
    SendToServer("ServerPlaceBlock", voxelInfo, data);
}

void KubrelClient::SendChangeBlock(const VoxelInfo& voxelInfo, BlockId data) {
    SendToServer("ServerChangeBlock", voxelInfo, data);
}

// Takes a chunk index, from which the host measures its range checks. An outdated one can get this
// client's requests refused.
void KubrelClient::UpdatePlayerPosition(const Index& index) {
    if (NetworkView* view = NetworkObjectView())
        view->RPC("UpdatePlayerPosition", RpcTarget::Server, Network::player(), index.x, index.y, index.z);
}

void KubrelClient::UpdatePlayerRange(int range) {
    if (NetworkView* view = NetworkObjectView())
        view->RPC("UpdatePlayerRange", RpcTarget::Server, Network::player(), range);
}

Chunk* KubrelClient::EditTarget(int x, int y, int z, int chunkx, int chunky, int chunkz) {
    Chunk* chunk = ChunkManager::GetChunkComponent(chunkx, chunky, chunkz);
    // Not here, or its data not yet arrived: the reply already holds the edit.
    if (!chunk || !chunk->VoxelsDone) return nullptr;
    const int s = chunk->SideLength;
    if (x < 0 || y < 0 || z < 0 || x >= s || y >= s || z >= s) {
        // The host checks this; written anyway it would land in a neighbour here and nowhere on the host.
        Log::Warning("KubrelClient: Ignored an edit at {},{},{} outside chunk {}.", x, y, z, chunk->ChunkIndex.ToString());
        return nullptr;
    }
    return chunk;
}

void KubrelClient::ReceivePlaceBlock(NetworkPlayer sender, int x, int y, int z, int chunkx, int chunky, int chunkz,
                                     int data) {
    Chunk* chunk = EditTarget(x, y, z, chunkx, chunky, chunkz);
    // Ids travel as int; a value outside 0 to 65535 is dropped before the cast to BlockId.
    if (!chunk || data < 0 || data > 0xFFFF) return;
    const VoxelInfo info(Index(x, y, z), chunk);
    if (data != 0) Voxel::PlaceBlockMultiplayer(info, static_cast<BlockId>(data), sender);
    else Voxel::DestroyBlockMultiplayer(info, sender);
}

void KubrelClient::ReceiveChangeBlock(NetworkPlayer sender, int x, int y, int z, int chunkx, int chunky, int chunkz,
                                      int data) {
    Chunk* chunk = EditTarget(x, y, z, chunkx, chunky, chunkz);
    if (!chunk || data < 0 || data > 0xFFFF) return;
    // Unlike in ReceivePlaceBlock, 0 is no special case here and is passed on as a change.
    Voxel::ChangeBlockMultiplayer(VoxelInfo(Index(x, y, z), chunk), static_cast<BlockId>(data), sender);
}

}  // namespace dravik
