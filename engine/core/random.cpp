/*
 * Draws numbers from one shared xorshift state, which InitState expands from a single seed; both
 * Range forms advance it through NextUInt.
 */
#include "engine/core/random.h"

namespace dravik {

void Random::InitState(uint32_t seed) {
    state.x = seed;
    state.y = state.x * 1812433253u + 1u;
    state.z = state.y * 1812433253u + 1u;
    state.w = state.z * 1812433253u + 1u;
    if ((state.x | state.y | state.z | state.w) == 0) state.w = 1;  // xorshift never leaves all-zero
}

uint32_t Random::NextUInt() {
    const uint32_t t = state.x ^ (state.x << 11);
    state.x = state.y;
    state.y = state.z;
    state.z = state.w;
    state.w = state.w ^ (state.w >> 19) ^ t ^ (t >> 8);
    return state.w;
}

int Random::Range(int min, int max) {
    // Returns without a draw, so the sequence does not advance.
    if (max <= min) return min;
    // 64-bit, as -2000000000 to 2000000000 spans 4000000000, too much for an int.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    return static_cast<int>(min + static_cast<int64_t>(NextUInt() % span));
}

// 23 random bits over 2^23 - 1, so exactly 1 can come out.
float Random::value() { return static_cast<float>(NextUInt() & 0x7FFFFFu) / 8388607.0f; }

float Random::Range(float min, float max) { return min + (max - min) * value(); }

}  // namespace dravik
