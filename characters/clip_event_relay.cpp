/*
 * Resends three animation events, under their own names, to the topmost object of the hierarchy.
 */
#include "characters/clip_event_relay.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"

namespace dravik {

DRAVIK_METHODS(ClipEventRelay,
    Msg(&ClipEventRelay::DoDamage),
    Msg(&ClipEventRelay::DoAttack),
    Msg(&ClipEventRelay::AfterAttack));

void ClipEventRelay::Relay(const char* event) {
    Transform* root = transform()->root();
    // On the root, the message would come straight back to this handler and recurse without end.
    if (root != transform()) root->gameObject()->SendMessage(event);
}

}  // namespace dravik
