// characters/clip_event_relay.h
//
// Sits on a character's model, where its Animator plays, and hands the
// attack clips' events (the stroke, the bite and its end) up to the
// character's root, whose scripts act on them.
#pragma once

#include "engine/core/component.h"

namespace dravik {

class ClipEventRelay : public Component {
    DRAVIK_COMPONENT(ClipEventRelay, Component)
public:
    void DoDamage() { Relay("DoDamage"); }
    void DoAttack() { Relay("DoAttack"); }
    void AfterAttack() { Relay("AfterAttack"); }

private:
    // Nothing on the root itself: there the clip's event already arrives.
    void Relay(const char* event);
};

}  // namespace dravik
