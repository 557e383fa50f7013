/*
 * Forwards pause requests to plugged-in function pointers: without a query the game counts as
 * playing, and without a setter SetPause does nothing and leaves the frame stamp alone.
 */
#include "building/play_state.h"

#include "engine/core/time.h"

namespace dravik {

void PlayState::Connect(Query q, Setter s) {
    query = q;
    setter = s;
}

void PlayState::Disconnect() {
    query = nullptr;
    setter = nullptr;
    setFrame = -1;
}

bool PlayState::IsPause() { return query && query(); }

void PlayState::SetPause(bool paused) {
    if (!setter) return;
    setter(paused);
    setFrame = Time::frameCount();
}

bool PlayState::Leave() {
    if (!leaver) return false;
    leaver();
    return true;
}

bool PlayState::SetThisFrame() { return setFrame == Time::frameCount(); }

}  // namespace dravik
