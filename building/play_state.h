// building/play_state.h
//
// Whether the game is paused, as the block tools ask it. The pause itself
// belongs to the game layer above (GameState), which plugs its query and its
// setter in here; a scene without one counts as playing.
#pragma once

#include <cstdint>

namespace dravik {

class PlayState {
public:
    using Query = bool (*)();
    using Setter = void (*)(bool paused);

    static void Connect(Query query, Setter setter);
    static void Disconnect();
    // How a game is left for the menu. The game flow above sets it, so that
    // a networked game is closed rather than left behind by a level load;
    // false when nothing is set.
    using Leaver = void (*)();
    static void ConnectLeave(Leaver leave) { leaver = leave; }
    static bool Leave();

    static bool IsPause();
    static bool IsPlaying() { return !IsPause(); }
    // Palette and pause are one state: whoever opens or closes the palette
    // sets the pause with it, and Escape is then taken for this frame.
    static void SetPause(bool paused);
    // True when SetPause ran during the current frame.
    static bool SetThisFrame();

private:
    static inline Query query = nullptr;
    static inline Setter setter = nullptr;
    static inline Leaver leaver = nullptr;
    static inline int64_t setFrame = -1;
};

}  // namespace dravik
