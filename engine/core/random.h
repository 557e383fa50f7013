// engine/core/random.h
//
// The one shared random generator of the game (xorshift128). Seed it with
// InitState for repeatable runs: world generation and tests depend on the
// order of draws, never on the wall clock.
#pragma once

#include <cstdint>

namespace dravik {

class Random {
public:
    static void InitState(uint32_t seed);

    // [min, max) for whole numbers; min when max <= min.
    static int Range(int min, int max);
    // [min, max] for floats.
    static float Range(float min, float max);
    // [0, 1].
    static float value();
    static uint32_t NextUInt();

    struct State {
        uint32_t x, y, z, w;
    };
    static State GetState() { return state; }
    static void SetState(State s) { state = s; }

private:
    static inline State state{123456789u, 362436069u, 521288629u, 88675123u};
};

}  // namespace dravik
