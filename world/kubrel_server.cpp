/*
 * Answers chunk requests and block edits for the players of a shared world, on the host. A request
 * is checked and put in its player's queue, and the frame step later turns it into a bulk reply as
 * far as time and the player's send window allow. An edit is checked, applied here through the
 * KubrelClient on the same object, then forwarded to the other peers. Replies and edits travel on
 * different channels, so the end of each reply is recorded and an edit to that chunk is held until
 * the player has acknowledged it. Held edits are released before new replies are made.
 */
#include "world/kubrel_server.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "world/chunk.h"
#include "world/chunk_data_files.h"
#include "world/chunk_manager.h"
#include "world/engine.h"
#include "world/kubrel_client.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace dravik {

// A client's world calls keep their order among themselves (a request
// after the position that puts it in range, an edit after both) on the
// urgent channel: a player waits on each, and a lost packet of the game's
// other calls must not hold them back.
DRAVIK_METHODS(KubrelServer,
    Rpc(&KubrelServer::SendVoxelData, Sender::AnyClient, RunsOn::Server, Delivery::Urgent),
    Rpc(&KubrelServer::ServerPlaceBlock, Sender::AnyClient, RunsOn::Server, Delivery::Urgent),
    Rpc(&KubrelServer::ServerChangeBlock, Sender::AnyClient, RunsOn::Server, Delivery::Urgent),
    Rpc(&KubrelServer::UpdatePlayerPosition, Sender::AnyClient, RunsOn::Server, Delivery::Urgent),
    Rpc(&KubrelServer::UpdatePlayerRange, Sender::AnyClient, RunsOn::Server, Delivery::Urgent),
    Msg(&KubrelServer::OnPlayerConnected),
    Msg(&KubrelServer::OnPlayerDisconnected))

namespace {
// Past each client's one reply, serving stops at this part of the frame: the
// rest of it (the chunks' end-of-frame step, the flush) must fit as well.
constexpr double kServeShare = 0.5;
const char* kMultiplayerDisabled = "Kubrel: Multiplayer is disabled. Unexpected behavior may occur.";
}

void KubrelServer::Reflect(Reflector<KubrelServer>& r) {
    r.Field("EnableDebugLog", &KubrelServer::EnableDebugLog).Field("AutosaveTime", &KubrelServer::AutosaveTime);
}

// KubrelClient finds the network view and this server through Engine::KubrelNetwork, so it must be
// set before a request or edit can be sent.
void KubrelServer::Awake() {
    if (!Engine::EnableMultiplayer) Log::Warning(kMultiplayerDisabled);
    Engine::KubrelNetwork = gameObject();
    ResetPlayerData();
    queues.clear();
    refusals.clear();
    Stats = {};
    if (Network::isServer()) Log::Info("KubrelServer: Server initialized.");
}

void KubrelServer::OnDestroy() {
    // Leaving the level: what the host took in lands before the network goes.
    if (Network::isServer() && !savedOnLeaving) SaveHostWorld();
    // Quitting and destruction can both happen on the way out; the flag makes whichever comes
    // first do the only save.
    savedOnLeaving = true;
    // Cleared only while it still names this object, so a network object that has taken its place
    // keeps its entry.
    if (Engine::KubrelNetwork.get() == gameObject()) Engine::KubrelNetwork = nullptr;
}

void KubrelServer::OnApplicationQuit() {
    if (!Network::isServer() || savedOnLeaving) return;
    // Set before saving, so the OnDestroy that may follow finds the work already claimed.
    savedOnLeaving = true;
    SaveHostWorld();
}

void KubrelServer::SaveHostWorld() {
    // A world whose start-up never finished is not written, nor one that keeps its edits in memory
    // only.
    if (!Engine::SaveVoxelData || !Engine::Initialized) return;
    Engine::SaveWorldInstant();
}

void KubrelServer::ResetPlayerData() {
    PlayerPositions = {};
    PlayerChunkSpawnDistances = {};
}

// ---- frame ----

void KubrelServer::Update() {
    // Runs before the server check, so the timer also counts when no network is running.
    Autosave();
    if (!Network::isServer()) return;
    // Goes first because a new reply for the same chunk replaces the recorded end: an edit whose
    // reply has just been acknowledged would then have to wait for the new one too.
    ReleaseHeld();
    ServeQueues();
}

// A time of 0.0001 or less turns autosave off. The call that finds the timer full saves and adds
// no time: with 10 seconds and frames of 4, the timer goes 4, 8, 12, and the fourth call saves and
// starts again from 0.
void KubrelServer::Autosave() {
    if (AutosaveTime <= 0.0001f) return;
    if (autosaveTimer < AutosaveTime) {
        autosaveTimer += Time::deltaTime();
        return;
    }
    autosaveTimer = 0.f;
    Engine::SaveWorld();
}

void KubrelServer::ServeQueues() {
    // Every client with work and room in its window gets one reply each
    // frame, the first of them in turn; then, up to half of the frame,
    // the client served least goes next, so a player who just joined fills
    // its first view ahead of the backlogs of those already playing.
    auto at = queues.lower_bound(nextToServe);
    // One round over the clients, wrapping at the end of the map. The start may name a player who
    // has left; lower_bound then gives the next one. Serving only empties a queue and leaves its
    // map entry, so the iterator stays valid.
    for (size_t n = 0, count = queues.size(); n < count; ++n, ++at) {
        if (at == queues.end()) at = queues.begin();
        if (at->second.order.empty() || !CanTake(at->first)) continue;
        ServeFront(at->first, at->second);
    }
    if (!queues.empty()) {
        // Moves the start on by one client: with players 1, 2 and 3 and a start at 2, this frame
        // went 2, 3, 1 and the next begins at 3.
        auto next = queues.upper_bound(nextToServe);
        nextToServe = next == queues.end() ? queues.begin()->first : next->first;
    }
    // Looks again after each reply, since that reply changes both the served counts and the room
    // in the windows. It ends early when no client has both work and room.
    while (!ChunkManager::BudgetUsed(kServeShare)) {
        const auto least = LeastServed();
        if (least == queues.end()) return;
        ServeFront(least->first, least->second);
    }
}

// The test comes before the send, so the last reply let through may carry the queue past the
// window; the player is then passed over until it drains.
bool KubrelServer::CanTake(NetworkPlayer player) { return Network::QueuedBytes(player) < ServeWindowBytes; }

// Gives end() when nobody can be served. On equal counts the first in map order stays, and the
// network is asked only about a client that would take the lead.
std::map<NetworkPlayer, KubrelServer::Queue>::iterator KubrelServer::LeastServed() {
    auto least = queues.end();
    for (auto it = queues.begin(); it != queues.end(); ++it) {
        if (it->second.order.empty() || (least != queues.end() && it->second.served >= least->second.served)) continue;
        if (CanTake(it->first)) least = it;
    }
    return least;
}

void KubrelServer::ServeFront(NetworkPlayer player, Queue& q) {
    const Index chunk = q.order.front();
    q.order.pop_front();
    // Leaves the waiting set along with the queue, so the player can ask for the same chunk again
    // later, as KubrelClient::Refetch does.
    q.queued.erase(chunk);
    ++q.served;
    Serve(player, chunk);
}

void KubrelServer::Serve(NetworkPlayer player, const Index& index) {
    GameObject* go = ChunkManager::SpawnChunkFromServer(index);
    Chunk* chunk = go ? go->GetComponent<Chunk>() : nullptr;
    if (!chunk) return;  // no manager or template: start-up already said why
    // Being asked for counts as use, so the chunk's age starts over.
    chunk->Lifetime = 0.f;
    // Both buffers are kept between calls, so their capacity is reused from reply to reply.
    static thread_local std::u16string text;
    static thread_local NetBytes bytes;
    ChunkDataFiles::CompressData(*chunk, text);
    GetBytes(text, bytes);
    NetworkView* view = gameObject()->GetComponent<NetworkView>();
    if (!view) return;
    const size_t lane = LaneOf(index);
    // The lane must be chosen before the call is queued, and must be the one LaneOf gives, because
    // MustWait later reads the acknowledgement of that lane.
    Network::SetBulkLane(lane);
    view->RPC("ReceiveVoxelData", player, index.x, index.y, index.z, bytes);
    Outgoing& o = outgoing[player];
    // Read after the call, so the mark lies behind this reply. Taken before it, the reply would
    // count as received while still on its way, and an edit could overtake it.
    const uint64_t end = Network::BulkQueued(player, lane);
    // A second reply for the chunk overwrites the first one's end, while the lane's list keeps
    // both; ReleaseHeld compares the two to tell them apart.
    o.replyEnds[index] = end;
    o.replies[lane].emplace_back(end, index);
    ++Stats.requestsServed;
    Stats.bytesSent += static_cast<int64_t>(bytes.size());
}

// ---- checks ----

bool KubrelServer::FromItself(NetworkPlayer claimed, const NetworkMessageInfo& info) const {
    // The sender a call names must be the connection it came from.
    return claimed == info.sender;
}

// The distance in chunks at which a player may still hold a chunk. The reported range is cut to 0
// up to the host's own spawn distance, which also stands in when none was reported. With spawn 8,
// despawn 3 and a reported 6, the diamond is ceil(7.8) = 8, 6 + 3 gives 9, and the result is 10.
int KubrelServer::ForwardRange(NetworkPlayer player) const {
    const int spawn = std::max(Engine::ChunkSpawnDistance, 0);
    const auto it = PlayerChunkSpawnDistances.find(player);
    const int r = std::clamp(it == PlayerChunkSpawnDistances.end() ? spawn : it->second, 0, spawn);
    const int diamond = static_cast<int>(std::ceil(1.3 * r));
    return std::max(diamond, r + std::max(Engine::ChunkDespawnDistance, 0)) + 1;
}

// As many requests as there are chunks RequestInRange can accept around one position. A range of
// 10 gives a side of 21, and a height range of 3 gives 9 layers, -4 to 4: 21 · 21 · 9 = 3969. The
// product is made in 64 bits and limited before it is narrowed to int.
int KubrelServer::QueueCap(NetworkPlayer player) const {
    const int64_t side = 2 * int64_t{ForwardRange(player)} + 1;
    const int64_t cap = side * side * (2 * int64_t{std::max(Engine::HeightRange, 0)} + 3);
    return static_cast<int>(std::min<int64_t>(cap, 1 << 24));
}

size_t KubrelServer::QueuedRequests(NetworkPlayer player) const {
    const auto it = queues.find(player);
    return it == queues.end() ? 0 : it->second.order.size();
}

bool KubrelServer::IsWithinRange(NetworkPlayer player, const Index& c) const {
    const auto at = PlayerPositions.find(player);
    if (at == PlayerPositions.end()) return true;  // not reported yet: it may hold anything
    // The axes are tested separately, so the range is a cube around the player. The coordinates
    // come from clients and may be any int, so the differences are taken in 64 bits, where they
    // cannot overflow.
    const int64_t r = ForwardRange(player);
    const Index& p = at->second;
    return std::llabs(int64_t{p.x} - c.x) <= r && std::llabs(int64_t{p.y} - c.y) <= r &&
           std::llabs(int64_t{p.z} - c.z) <= r;
}

bool KubrelServer::RequestInRange(NetworkPlayer player, const Index& chunk) const {
    // Comes first so the height limit also holds for a player whose position is not known yet, for
    // whom IsWithinRange accepts everything.
    if (std::llabs(int64_t{chunk.y}) > int64_t{Engine::HeightRange} + 1) return false;
    return IsWithinRange(player, chunk);
}

// Counts each refusal but writes at most one line per second and player. If 40 refusals fall in
// the second after a line, the next one past it reports 41, with the chunk and reason of that last
// one.
void KubrelServer::RefuseRequest(NetworkPlayer player, const Index& chunk, const char* why) {
    ++Stats.requestsRefused;
    RefusalLog& log = refusals[player];
    ++log.unsaid;
    const double now = Time::realtimeSinceStartup();
    if (now < log.nextAt) return;
    Log::Warning("KubrelServer: Refused {} chunk request(s) from player {}; the last for chunk {}: {}.", log.unsaid,
                 player.id, chunk.ToString(), why);
    log.unsaid = 0;
    log.nextAt = now + 1.0;
}

// The host's own edits skip the character and range checks, but not those of block id and voxel
// index. Without a HasLiveCharacter callback, no sender is held to having a character.
bool KubrelServer::EditAllowed(NetworkPlayer sender, int x, int y, int z, const Index& chunk, int data) {
    const bool own = sender == Network::player();
    if (!own && HasLiveCharacter && !HasLiveCharacter(sender)) return false;  // ignored, as the game flow asks
    const int s = Engine::ChunkSideLength;
    const char* why = nullptr;
    // The negative test must come before the cast, which would turn -1 into a huge number.
    // kNotLoaded stays refused even if the table were long enough to hold it, as it is never
    // stored.
    if (data < 0 || static_cast<size_t>(data) >= Engine::Blocks.size() || data == kNotLoaded) why = "unknown block id";
    else if (x < 0 || y < 0 || z < 0 || x >= s || y >= s || z >= s) why = "voxel index outside the chunk";
    else if (!own && !RequestInRange(sender, chunk)) why = "chunk out of range";
    if (!why) return true;
    ++Stats.editsRefused;
    Log::Warning("KubrelServer: Refused an edit from player {}: {} (block {} at {},{},{} of chunk {}).", sender.id,
                 why, data, x, y, z, chunk.ToString());
    return false;
}

// ---- calls from clients ----

void KubrelServer::SendVoxelData(NetworkPlayer player, int chunkx, int chunky, int chunkz, NetworkMessageInfo info) {
    // Only queues the request; the reply is made in Update, so it carries the edits applied up to
    // that moment.
    if (!FromItself(player, info)) return;
    const Index chunk(chunkx, chunky, chunkz);
    if (!RequestInRange(player, chunk)) return RefuseRequest(player, chunk, "outside the player's range");
    Queue& q = queues[player];
    if (q.queued.contains(chunk)) return;  // already waiting: one reply serves both
    // Tested after the duplicate check, so repeating a waiting request is not a refusal even when
    // the queue is full.
    if (static_cast<int>(q.order.size()) >= QueueCap(player))
        return RefuseRequest(player, chunk, "too many requests waiting");
    q.order.push_back(chunk);
    q.queued.insert(chunk);
}

void KubrelServer::ReceiveEdit(NetworkPlayer sender, int x, int y, int z, int chunkx, int chunky, int chunkz, int data,
                               bool isChangeBlock, const NetworkMessageInfo& info) {
    // Checked before anything else, since the log, the character and range checks and the
    // forwarded call all rely on the named sender.
    if (!FromItself(sender, info)) return;
    if (EnableDebugLog)
        Log::Info("KubrelServer: Received {} from player {}", isChangeBlock ? "ChangeBlock" : "PlaceBlock", sender.id);
    if (!EditAllowed(sender, x, y, z, Index(chunkx, chunky, chunkz), data)) return;
    DistributeChange(sender, x, y, z, chunkx, chunky, chunkz, data, isChangeBlock);
}

// Block 0 is a removal here: the receiver turns it into DestroyBlockMultiplayer.
void KubrelServer::ServerPlaceBlock(NetworkPlayer sender, int x, int y, int z, int chunkx, int chunky, int chunkz,
                                    int data, NetworkMessageInfo info) {
    ReceiveEdit(sender, x, y, z, chunkx, chunky, chunkz, data, false, info);
}

// Unlike a placement, 0 gets no path of its own: every id goes to ChangeBlockMultiplayer.
void KubrelServer::ServerChangeBlock(NetworkPlayer sender, int x, int y, int z, int chunkx, int chunky, int chunkz,
                                     int data, NetworkMessageInfo info) {
    ReceiveEdit(sender, x, y, z, chunkx, chunky, chunkz, data, true, info);
}

void KubrelServer::UpdatePlayerPosition(NetworkPlayer player, int chunkx, int chunky, int chunkz, NetworkMessageInfo info) {
    if (!FromItself(player, info)) return;
    // The index of the chunk the player stands in, not a world position. Requests and edits that
    // arrive after it are measured from here.
    PlayerPositions[player] = Index(chunkx, chunky, chunkz);
    if (EnableDebugLog)
        Log::Info("KubrelServer: Updated player position. Player {}, position: ({:.1f}, {:.1f}, {:.1f})", player.id,
                  static_cast<float>(chunkx), static_cast<float>(chunky), static_cast<float>(chunkz));
}

void KubrelServer::UpdatePlayerRange(NetworkPlayer player, int range, NetworkMessageInfo info) {
    if (!FromItself(player, info)) return;
    // Stored as sent; ForwardRange limits it at each use, so a later change of the host's spawn
    // distance takes effect at once.
    PlayerChunkSpawnDistances[player] = range;
    if (EnableDebugLog) Log::Info("KubrelServer: Updated player range. Player: {}, range: {}", player.id, range);
}

void KubrelServer::OnPlayerConnected(NetworkPlayer) {
    if (EnableDebugLog) Log::Info("KubrelServer: Player connected to server.");
}

void KubrelServer::OnPlayerDisconnected(NetworkPlayer player) {
    if (Engine::MultiplayerTrackPosition) {
        PlayerPositions.erase(player);
        PlayerChunkSpawnDistances.erase(player);
    }
    queues.erase(player);  // nobody is left to answer
    // Takes the held edits along with the reply marks, so ReleaseHeld stops asking about a
    // connection that is gone.
    outgoing.erase(player);
    refusals.erase(player);
    if (EnableDebugLog) Log::Info("KubrelServer: Player disconnected from server.");
}

// ---- edits ----

void KubrelServer::DistributeChange(NetworkPlayer sender, int x, int y, int z, int chunkx, int chunky, int chunkz,
                                    int data, bool isChangeBlock) {
    // FollowUp fills this list while ApplyOnServer runs. It starts empty, so only what this edit
    // caused is sent after it.
    followUps.clear();
    ApplyOnServer(x, y, z, chunkx, chunky, chunkz, data, isChangeBlock);
    ++Stats.editsServed;
    // Carries the player who made the edit, while the follow-ups below name the host. The edit
    // goes first, so a follow-up to the same voxel has the last word on the clients, as it had
    // here.
    Forward(isChangeBlock ? "ReceiveChangeBlock" : "ReceivePlaceBlock", sender, Index(x, y, z),
            Index(chunkx, chunky, chunkz), data);
    // What the edit's block rules wrote here follows it, in the order made.
    for (const Change& c : followUps) Forward("ReceiveChangeBlock", Network::player(), c.voxel, c.chunk, c.data);
    followUps.clear();
}

void KubrelServer::Forward(const char* method, NetworkPlayer sender, const Index& voxel, const Index& chunk, int data) {
    const Edit edit{method, sender, voxel, chunk, data};
    // The editing player is not left out: its client sends an edit without applying it, and sees
    // the block change through this call. The host is skipped because it has applied the edit
    // already.
    for (const NetworkPlayer& p : Network::connections()) {
        if (p == Network::player()) continue;
        if (Engine::MultiplayerTrackPosition && !IsWithinRange(p, chunk)) continue;
        if (EnableDebugLog) Log::Info("KubrelServer: Sending voxel change to player {}", p.id);
        if (MustWait(p, chunk)) {
            outgoing[p].held.push_back(edit);
            // Stamped on the stored copy only; SendEdit takes a time above 0 as the sign that the
            // edit was held.
            outgoing[p].held.back().heldSince = Time::realtimeSinceStartup();
        } else {
            SendEdit(p, edit);
        }
    }
}

void KubrelServer::SendEdit(NetworkPlayer player, const Edit& e) {
    NetworkView* view = gameObject()->GetComponent<NetworkView>();
    if (!view) return;
    view->RPC(e.method, player, e.sender, e.voxel.x, e.voxel.y, e.voxel.z, e.chunk.x, e.chunk.y, e.chunk.z, e.data);
    // Counts the eight values of the call, the sender included, at four bytes each: 32 bytes,
    // whatever the real message adds.
    Stats.bytesSent += 8 * 4;
    if (e.heldSince > 0) {
        const double held = Time::realtimeSinceStartup() - e.heldSince;
        ++Stats.editsHeld;
        Stats.heldSeconds += held;
        Stats.heldSecondsMax = std::max(Stats.heldSecondsMax, held);
    }
}

bool KubrelServer::MustWait(NetworkPlayer player, const Index& chunk) {
    const auto o = outgoing.find(player);
    if (o == outgoing.end()) return false;
    // Once one edit is held, later ones queue behind it whatever their chunk, or they would reach
    // the client out of order.
    if (!o->second.held.empty()) return true;
    const auto reply = o->second.replyEnds.find(chunk);
    // With a reply ending at 5000 and 4200 acknowledged, the edit waits; from 5000 on it may go. A
    // chunk still queued needs no wait, as its reply will be made from the edited blocks.
    return reply != o->second.replyEnds.end() && reply->second > Network::BulkAcknowledged(player, LaneOf(chunk));
}

// Depends on the index alone, so all replies for a chunk share a lane and their ends can be
// compared.
size_t KubrelServer::LaneOf(const Index& chunk) { return IndexHash{}(chunk) % kBulkLanes; }

void KubrelServer::ReleaseHeld() {
    for (auto& [player, o] : outgoing) {
        // Forget the replies the client has: nothing need wait for them.
        for (size_t lane = 0; lane < kBulkLanes; ++lane) {
            const uint64_t acknowledged = Network::BulkAcknowledged(player, lane);
            auto& replies = o.replies[lane];
            // Replies were added in sending order, so the ends in a lane rise and the first one
            // not acknowledged ends the search.
            while (!replies.empty() && replies.front().first <= acknowledged) {
                const auto [end, chunk] = replies.front();
                replies.pop_front();
                // With replies for one chunk ending at 5000 and 9000, the acknowledgement of 5000
                // drops only the list entry; the map holds 9000, and edits go on waiting for the
                // newer reply.
                if (const auto it = o.replyEnds.find(chunk); it != o.replyEnds.end() && it->second == end)
                    o.replyEnds.erase(it);
            }
        }
        // Stops at the first edit whose reply is still on its way, even if later ones could go, to
        // keep the order they were made in.
        while (!o.held.empty() && !o.replyEnds.contains(o.held.front().chunk)) {
            SendEdit(player, o.held.front());
            o.held.pop_front();
        }
    }
}

size_t KubrelServer::HeldEdits(NetworkPlayer player) const {
    const auto it = outgoing.find(player);
    return it == outgoing.end() ? 0 : it->second.held.size();
}

// For blocks that the rules of an edit change on the host. The write is made here directly and
// noted, so DistributeChange can send it on as a plain change.
void KubrelServer::FollowUp(Chunk& chunk, const Index& voxel, BlockId data) {
    HoldEdited(chunk);
    chunk.SetVoxel(voxel, data, true);
    followUps.push_back({voxel, chunk.ChunkIndex, static_cast<int>(data)});
}

void KubrelServer::HoldEdited(Chunk& chunk) {
    chunk.Lifetime = 0.f;
    // Nowhere to keep the edit but in memory: the chunk stays while the host runs.
    if (!Engine::SaveVoxelData) {
        chunk.EnableTimeout = false;
        chunk.KeepUnsaved = true;
    }
}

// Loads the chunk if needed, then runs the same receiver a client uses, so an edit has one code
// path on all peers. The receiver is given the host as sender; the real editor is named only in
// the forwarded call.
void KubrelServer::ApplyOnServer(int x, int y, int z, int chunkx, int chunky, int chunkz, int data, bool isChangeBlock) {
    GameObject* go = ChunkManager::SpawnChunkFromServer(chunkx, chunky, chunkz);
    Chunk* chunk = go ? go->GetComponent<Chunk>() : nullptr;
    if (!chunk) return;
    HoldEdited(*chunk);
    KubrelClient* client = gameObject()->GetComponent<KubrelClient>();
    if (!client) return;
    const NetworkPlayer self = Network::player();
    if (isChangeBlock) client->ReceiveChangeBlock(self, x, y, z, chunkx, chunky, chunkz, data);
    else client->ReceivePlaceBlock(self, x, y, z, chunkx, chunky, chunkz, data);
}

// ---- wire form ----

void KubrelServer::GetBytes(std::u16string_view text, NetBytes& out) {
    out.resize(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
}

NetBytes KubrelServer::GetBytes(std::u16string_view text) {
    NetBytes out;
    GetBytes(text, out);
    return out;
}

}  // namespace dravik
