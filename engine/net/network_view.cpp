/*
 * Gives a networked component its id when it awakes and keeps it findable by that id. Awake takes
 * the id from a creation in progress, the level being loaded or the local player's range, then
 * registers the view; OnDestroy takes it out again. The counters live in the shared NetState, and
 * remote calls pass straight on to Network.
 */
#include "engine/net/network_view.h"

#include "engine/core/level.h"
#include "engine/core/log.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/net/network_state.h"

namespace dravik {

DRAVIK_TYPE(NetworkView)

using namespace netdetail;

bool NetworkView::isMine() const { return owner == Network::player(); }

void NetworkView::SetGroup(int newGroup) {
    if (newGroup < 0 || newGroup > 31) {
        Log::Error("Net: group {} of '{}' is out of range 0-31", newGroup, name());
        return;
    }
    group = newGroup;
}

void NetworkView::SetViewID(NetworkViewID id) {
    if (NetworkView* other = Network::FindView(id); other && other != this) {
        Log::Error("Net: view id {} is taken by '{}'", id.id, other->name());
        return;
    }
    // Unregistered while viewID still holds the old id, then registered under the new one.
    Network::UnregisterView(*this);
    viewID = id;
    Network::RegisterView(*this);
}

NetworkView* NetworkView::Find(NetworkViewID id) { return Network::FindView(id); }

// For a scene view the level number and load order make the id: the fourth view of level 2 has
// ordinal 3, so kSceneViewBase is joined with 2 << 16 | 3, which is 131075.
void NetworkView::Awake() {
    NetState& s = S();
    if (s.creating.active && s.creating.next < s.creating.end) {
        // Part of a networked creation: the ids the creator reserved.
        viewID = NetworkViewID(s.creating.next++);
        owner = s.creating.owner;
        controller = s.creating.controller;
        group = s.creating.group;
    } else if (Level::isLoadingLevel() && Level::loadedLevel() >= 0) {
        // A scene view: every peer loading the same file counts the same.
        viewID = NetworkViewID(kSceneViewBase | static_cast<uint32_t>(Level::loadedLevel()) << 16 | s.sceneOrdinal++);
        owner = NetworkPlayer(0);
    } else {
        // Made in code outside a level load: a local id from our own range.
        if (s.rangeOwner != s.Self()) {
            s.rangeOwner = s.Self();
            s.nextOwnView = FirstViewOf(s.Self());
        }
        viewID = NetworkViewID(s.nextOwnView++);
        owner = s.Self();
    }
    // The group can be set as a reflected field, which does not pass through SetGroup's check.
    if (group < 0 || group > 31) SetGroup(0);
    Network::RegisterView(*this);
}

// The next level must count from 0 again for peers to agree on ids; several views resetting it
// does no harm.
void NetworkView::OnLevelWasLoaded(int) { S().sceneOrdinal = 0; }

void NetworkView::OnDestroy() { Network::UnregisterView(*this); }

void NetworkView::SendCall(std::string_view method, RpcTarget target, NetworkPlayer player, const ArgRef* args,
                           size_t count) {
    Network::SendCall(*this, method, target, player, args, count);
}

}  // namespace dravik
