/*
 * Climbs two parents from its own transform to find the CharControl and passes the swing on; if a
 * parent or that component is missing, nothing happens.
 */
#include "building/event_hands.h"

#include "building/char_control.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"

namespace dravik {

DRAVIK_METHODS(EventHands, Msg(&EventHands::OnSwing))

void EventHands::OnSwing() {
    const Transform* parent = transform()->parent();
    const Transform* player = parent ? parent->parent() : nullptr;
    if (!player) return;
    if (auto* control = player->gameObject()->GetComponent<CharControl>()) control->OnSwing();
}

}  // namespace dravik
