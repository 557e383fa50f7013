// building/event_hands.h
//
// Sits on the hands model, two levels below the player, and hands the swing
// animation's hit moment ("OnSwing") up to the player's CharControl.
#pragma once

#include "engine/core/component.h"

namespace dravik {

class EventHands : public Component {
    DRAVIK_COMPONENT(EventHands, Component)
public:
    void OnSwing();
};

}  // namespace dravik
