// engine/core/noise.h
//
// Smooth 2D gradient noise for terrain. Deterministic (a fixed permutation,
// float arithmetic in one order), values in about [0, 1], 0.5 at whole
// coordinates, period 256.
#pragma once

namespace dravik {

class Noise {
public:
    static float Perlin(float x, float y);
};

}  // namespace dravik
