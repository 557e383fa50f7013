// Networked creation and destruction, the buffer, groups and the pause:
// the parts of the Network facade that act on objects rather than calls.
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/type_info.h"
#include "engine/net/master_server.h"
#include "engine/net/network.h"
#include "engine/net/network_state.h"

namespace dravik {

using namespace netdetail;

namespace {
// Groups index 32-bit masks and the 32 entries of heldGroups, so each setter and Instantiate check
// the range here before shifting by the group.
bool ValidGroup(int group) {
    if (group >= 0 && group < 32) return true;
    Log::Error("Net: group {} is out of range 0-31", group);
    return false;
}

// With no session Client() is false, so offline callers pass and work on the local buffer.
bool ServerOnly(const char* what) {
    if (!S().Client()) return true;
    Log::Warning("Net: refused {} on a client: only the server keeps the buffer", what);
    return false;
}

// The masks record what is off or paused, so callers pass !on and a zero mask leaves every group
// enabled. Turning off sending for group 3 sets bit 3, value 8.
void SetBit(uint32_t& mask, int bit, bool on) {
    if (on) mask |= 1u << bit;
    else mask &= ~(1u << bit);
}
}  // namespace

GameObject* Network::Instantiate(std::string_view templateName, const glm::vec3& position, const glm::quat& rotation,
                                 int group) {
    return Instantiate(templateName, position, rotation, group, S().Self());
}

GameObject* Network::Instantiate(std::string_view templateName, const glm::vec3& position, const glm::quat& rotation,
                                 int group, NetworkPlayer controller) {
    NetState& s = S();
    if (!ValidGroup(group)) return nullptr;
    GameObject* original = Templates::IsValidName(templateName) ? Templates::Find(templateName) : nullptr;
    if (!original) {
        Log::Error("Net: no template '{}' to instantiate", std::string(templateName));
        return nullptr;
    }
    const NetworkPlayer self = s.Self();
    // The server's rule, checked here first: a refused creation leaves no
    // copy behind that no other peer has.
    if (s.Client()) {
        // HandleCreate on the server runs the same test on the sender.
        if (const std::string why = s.ClientMayNotCreate(*original, self); !why.empty()) {
            s.RefuseCreation(templateName, self, why);
            return nullptr;
        }
    }
    // The id counter restarts when our player number changes. Player 0 starts at 1048576 and
    // player 2 at 3145728, so peers never hand out the same ids.
    if (s.rangeOwner != self) {
        s.rangeOwner = self;
        s.nextOwnView = FirstViewOf(self);
    }
    const auto viewCount = static_cast<uint32_t>(original->GetComponentsInChildren<NetworkView>(true).size());
    DecodedCreate create;
    create.firstView = NetworkViewID(s.nextOwnView);
    create.viewCount = static_cast<uint8_t>(std::min<uint32_t>(viewCount, 255));
    create.templateName = templateName;
    create.position = position;
    create.rotation = rotation;
    create.group = static_cast<uint8_t>(group);
    create.owner = self;
    // Only the server names another player as controller.
    create.controller = s.Client() ? self : controller;
    create.levelPrefix = s.prefix;
    // Ids are taken before Spawn, so a creation made while it runs gets later ones. Three views
    // from 1048576 leave the counter at 1048579; a template without views still uses one id,
    // keeping first ids distinct.
    s.nextOwnView += std::max<uint32_t>(create.viewCount, 1);
    GameObject* copy = s.Spawn(original, create);
    // Offline, or with sending off for this group, the copy stays local: nothing is sent or
    // buffered.
    if (!s.Active() || !s.SendingOn(NetworkPlayer(-1), group)) return copy;
    // The shared scratch frame is filled only after Spawn, since code run there may send and
    // overwrite it.
    s.out.clear();
    NetWriter(s.out).Create(create);
    if (s.Server()) {
        s.Deliver(s.out, RpcTarget::Others, NetworkPlayer(-1), self, group, NetChannel::Reliable);
        s.AddToBuffer({self, create.firstView, create.viewCount, group, true, s.out});
    } else {
        // A client tells only the server (player 0), whose HandleCreate relays the creation and
        // buffers it for late joiners.
        s.session->Send(NetworkPlayer(0), s.out, NetChannel::Reliable);
    }
    return copy;
}

void Network::Destroy(NetworkView* view) {
    NetState& s = S();
    if (!view) return;
    if (!s.Active()) {
        s.DestroyLocal(*view);
        return;
    }
    // Mirrors the ownership test in HandleDestroy. Destroying locally what the server would refuse
    // would leave this peer without an object the others still have.
    if (s.Client() && view->owner != s.Self()) {
        Log::Warning("Net: refused destroy of view {}: only its owner or the server may destroy it", view->viewID.id);
        return;
    }
    s.out.clear();
    NetWriter(s.out).Destroy({view->viewID, s.prefix});
    if (s.Server()) {
        s.Deliver(s.out, RpcTarget::Others, NetworkPlayer(-1), s.Self(), view->group, NetChannel::Reliable);
        s.DropFromBuffer(view->viewID);
    } else {
        s.session->Send(NetworkPlayer(0), s.out, NetChannel::Reliable);
    }
    // Last, because the frame, the delivery and the buffer clean-up above all read the view.
    s.DestroyLocal(*view);
}

void Network::Destroy(GameObject* object) {
    if (object) Destroy(object->GetComponent<NetworkView>());
}

// An id that is no longer registered gives null, which the view overload ignores.
void Network::Destroy(NetworkViewID view) { Destroy(FindView(view)); }

// Takes only views whose ids lie in the player's own range, so scene views are left alone even if
// it owns them. For player 1 that is 2097152 to 3145727.
void Network::DestroyPlayerObjects(NetworkPlayer player) {
    if (!ServerOnly("DestroyPlayerObjects")) return;
    std::vector<NetworkViewID> owned;
    for (const auto& [id, view] : S().views)
        if (view->owner == player && view->viewID.id >= FirstViewOf(player) &&
            view->viewID.id < FirstViewOf(player) + kViewsPerPlayer)
            owned.push_back(view->viewID);
    // Ids are gathered first because destroying changes the map being walked, and an id whose view
    // has gone meanwhile is simply skipped. Sorting replaces the map's arbitrary order with
    // ascending ids.
    std::sort(owned.begin(), owned.end());
    for (NetworkViewID id : owned) Destroy(id);
}

// Drops creations as well as calls: existing objects stay, but later joiners are not told of them.
void Network::RemoveRPCs(NetworkPlayer player) {
    if (ServerOnly("RemoveRPCs")) std::erase_if(S().buffer, [&](const Buffered& b) { return b.sender == player; });
}

void Network::RemoveRPCs(NetworkPlayer player, int group) {
    if (ServerOnly("RemoveRPCs"))
        std::erase_if(S().buffer, [&](const Buffered& b) { return b.sender == player && b.group == group; });
}

// Creation entries stay, so a late joiner still gets the object, without its buffered calls.
void Network::RemoveRPCs(NetworkViewID view) {
    if (ServerOnly("RemoveRPCs"))
        std::erase_if(S().buffer, [&](const Buffered& b) { return !b.creation && b.view == view; });
}

void Network::RemoveRPCsInGroup(int group) {
    if (ServerOnly("RemoveRPCsInGroup")) std::erase_if(S().buffer, [&](const Buffered& b) { return b.group == group; });
}

size_t Network::BufferedCount() { return S().buffer.size(); }

void Network::SetSendingEnabled(int group, bool on) {
    if (ValidGroup(group)) SetBit(S().sendingOff, group, !on);
}

void Network::SetSendingEnabled(NetworkPlayer player, int group, bool on) {
    if (ValidGroup(group)) SetBit(S().sendingOffFor[player.id], group, !on);
}

void Network::SetReceivingEnabled(NetworkPlayer player, int group, bool on) {
    if (ValidGroup(group)) SetBit(S().receivingOffFrom[player.id], group, !on);
}

int Network::levelPrefix() { return S().prefix; }
// The prefix is compared when a message is processed, not when it arrives, so one held across a
// change is dropped if it carries the old value.
void Network::SetLevelPrefix(int prefix) { S().prefix = prefix; }
bool Network::isMessageQueueRunning() { return S().queueRunning; }
// Only flips the flag; held messages run from ReleaseHeld in the next Pump.
void Network::SetMessageQueueRunning(bool on) { S().queueRunning = on; }
void Network::SetMessageQueueRunning(int group, bool on) {
    if (ValidGroup(group)) SetBit(S().groupPaused, group, !on);
}

void Network::Pump() {
    NetState& s = S();
    if (s.pendingFailure != NetworkConnectionError::NoError) {
        const NetworkConnectionError error = s.pendingFailure;
        // Cleared before the handler runs, so a failure it causes by connecting again is kept for
        // the next pump.
        s.pendingFailure = NetworkConnectionError::NoError;
        s.OnFailedToConnect(error);
    }
    // Sessions retired during the last poll can go now that it has returned. Held messages then
    // run before Poll brings newer ones, which keeps arrival order.
    s.retired.clear();
    s.ReleaseHeld();
    if (s.session) s.session->Poll(s);
    MasterServer::Pump();
    // OnFailedToConnect sets retryNext only while addresses remain, so front() is valid. Each pass
    // uses up one address, and when the last fails the game is notified.
    while (s.retryNext) {
        s.retryNext = false;
        const auto [address, port] = s.nextAddresses.front();
        s.nextAddresses.erase(s.nextAddresses.begin());
        if (s.Fresh().Connect(address, port, s.connectPassword) != NetworkConnectionError::NoError)
            s.OnFailedToConnect(NetworkConnectionError::ConnectionFailed);
    }
}

void Network::FlushSends() {
    // Due streams go to the session first, so they leave in this flush.
    S().SendDueStreams();
    if (S().session) S().session->Flush();
}

void Network::Reset() {
    NetState& s = S();
    if (s.session) s.session->Disconnect();
    s.session.reset();
    s.retired.clear();
    MasterServer::Reset();
    s.ClearSessionState();
    s.views.clear();
    s.settings = NetSettings{};
    s.sendingOff = s.groupPaused = 0;
    s.sendingOffFor.clear();
    s.receivingOffFrom.clear();
    s.prefix = 0;
    s.queueRunning = true;
    s.stats = {};
    s.pendingFailure = NetworkConnectionError::NoError;
    s.refusals.Clear();
    incomingPassword.clear();
}

void Network::RegisterView(NetworkView& view) {
    auto [it, added] = S().views.emplace(view.viewID.id, &view);
    // The first view keeps a contested id; registering the same view again is harmless.
    if (!added && it->second != &view)
        Log::Error("Net: view id {} is taken by '{}'; '{}' is not networked", view.viewID.id, it->second->name(), view.name());
}

void Network::UnregisterView(NetworkView& view) { S().UnregisterViewOf(view); }

NetworkView* Network::FindView(NetworkViewID id) {
    const auto it = S().views.find(id.id);
    return it == S().views.end() ? nullptr : it->second;
}

void Network::Notify(std::string_view message, const ArgRef* arg) {
    Scene::ForEachActive([&](Component* c) {
        const MethodTable* table = c->GetType().methods;
        const MethodEntry* entry = table ? table->Find(message) : nullptr;
        // Remote methods cannot be triggered as notifications, and the parameter count must match:
        // an OnPlayerConnected declared without a parameter is skipped silently.
        if (entry && !entry->isRemote && entry->params.size() == (arg ? 1u : 0u))
            entry->Invoke(*c, arg, arg ? 1 : 0);
    });
}

}  // namespace dravik
