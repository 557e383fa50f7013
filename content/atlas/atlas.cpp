/*
 * Paints block textures from formulas: each tile has a function from pixel to colour, and a table
 * gives its place in the atlas. Draw runs the table over one RGBA buffer, which EncodePng turns
 * into PNG bytes. The painters share no state and take their variation from hashed coordinates and
 * fixed seeds, so drawing order does not matter.
 */
#include "content/atlas/atlas.h"

// The writer is compiled here, private to this file, so the tool needs no
// other library's copy of it.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>

namespace dravik::atlas {

namespace {

// Channels run from 0 to 255, and a painter that gives only three values gets an opaque pixel.
struct Rgba {
    int r, g, b, a = 255;
};

// Integer hash noise: the same on every machine and compiler, unlike the
// standard distributions.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    // Multiplying carries bits only upwards, so the shifts fold high bits back into the low 16
    // that Noise01 keeps.
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}
// Both ends are reachable, so a scaled and truncated result can equal the full scale.
float Noise01(int x, int y, uint32_t seed) { return static_cast<float>(Hash(x, y, seed) & 0xffffu) / 65535.f; }

// Smooth noise: corners of a 4 px lattice blended, wrapped to the tile.
float Smooth(int x, int y, uint32_t seed) {
    const int cell = 4, n = kTile / cell;
    const int gx = x / cell, gy = y / cell;
    const float fx = static_cast<float>(x % cell) / cell, fy = static_cast<float>(y % cell) / cell;
    // At x = 31 the cell is 7 and its right neighbour 8 wraps to 0, so the right edge blends
    // towards the left one and repeated tiles show no seam.
    auto at = [&](int i, int j) { return Noise01((i % n + n) % n, (j % n + n) % n, seed); };
    const float a = at(gx, gy) + (at(gx + 1, gy) - at(gx, gy)) * fx;
    const float b = at(gx, gy + 1) + (at(gx + 1, gy + 1) - at(gx, gy + 1)) * fx;
    return a + (b - a) * fy;
}

// Factors may exceed 1, so the clamp keeps channels within the byte Draw narrows them to; alpha
// passes unchanged.
Rgba Shade(Rgba c, float k) {
    auto f = [&](int v) { return std::clamp(static_cast<int>(std::lround(v * k)), 0, 255); };
    return {f(c.r), f(c.g), f(c.b), c.a};
}

// Pixel (x, y) of a tile, y counted from the tile's bottom.
using TileFn = Rgba (*)(int x, int y);

Rgba Grass(int x, int y) { return Shade({86, 160, 56}, 0.8f + 0.35f * Smooth(x, y, 1) + 0.1f * Noise01(x, y, 2)); }
Rgba Ground(int x, int y) { return Shade({121, 85, 58}, 0.75f + 0.35f * Smooth(x, y, 3) + 0.1f * Noise01(x, y, 4)); }
Rgba GrassSide(int x, int y) {
    // Grass over the top half, hanging down in ragged drips: the sides of the
    // one-block steps that cover the land read as grassy steps, not as dark
    // dirt wedges between the lit tops.
    const int band = 14 + static_cast<int>(Noise01(x / 2, 0, 5) * 7.f);
    // Noise of 0.5 gives band 17, so grass starts at y = 17. Halving x makes each drip two pixels
    // wide, and the row just below is darkened as its shadow.
    if (y >= band) return Grass(x, y);
    return y == band - 1 ? Shade(Ground(x, y), 0.8f) : Ground(x, y);
}
Rgba Stone(int x, int y) {
    const float n = Smooth(x, y, 6);
    // Only noise between 0.475 and 0.525 counts, which traces thin contour lines through the
    // smooth field.
    const bool crack = std::abs(n - 0.5f) < 0.025f;
    return Shade({128, 128, 132}, crack ? 0.6f : 0.85f + 0.25f * n);
}
Rgba Sand(int x, int y) { return Shade({219, 203, 150}, 0.9f + 0.15f * Noise01(x, y, 7)); }
Rgba Cobble(int x, int y) {
    // Stones on an offset grid of 8 px with dark mortar between them.
    const int row = y / 8, cx = (x + (row % 2) * 4) % 8, cy = y % 8;
    if (cx == 0 || cy == 0) return {70, 70, 72};
    // The hash takes the stone's index, not the pixel, so a stone has one shade. In row 1, x from
    // 5 to 11 all give index 1, matching the mortar's 4 px shift.
    return Shade({120, 120, 124}, 0.8f + 0.4f * Noise01((x + row * 4) / 8, row, 8));
}
Rgba LogSide(int x, int y) {
    const float stripe = 0.5f + 0.5f * std::sin(static_cast<float>(x) * 1.3f + Smooth(x, y, 9) * 3.f);
    return Shade({104, 76, 44}, 0.7f + 0.35f * stripe);
}
Rgba LogTop(int x, int y) {
    const float dx = static_cast<float>(x) - 15.5f, dy = static_cast<float>(y) - 15.5f;
    const float r = std::sqrt(dx * dx + dy * dy);
    // The corners outside the rings reuse the bark.
    if (r > 14.f) return LogSide(x, y);
    return Shade({176, 140, 90}, 0.8f + 0.2f * std::sin(r * 1.6f));
}
Rgba Planks(int x, int y) {
    const int board = y / 8;
    // The joint moves with each board: x = 0, 21, 10 and 31 from the bottom up.
    if (y % 8 == 0 || (x + board * 11) % 32 == 0) return {96, 70, 40};
    return Shade({170, 126, 76}, 0.85f + 0.2f * Smooth(x, board * 8, 10));
}
Rgba HatchClosed(int x, int y) {
    if (x < 3 || y < 3 || x > 28 || y > 28) return {80, 58, 34};
    if (x % 8 == 4) return {100, 72, 42};
    return Planks(x, y);
}
Rgba HatchOpen(int x, int y) {
    // The frame matches the closed hatch, so only the middle changes when it opens.
    if (x < 3 || y < 3 || x > 28 || y > 28) return {80, 58, 34};
    return {0, 0, 0, 0};
}
Rgba Brick(int x, int y) {
    const int row = y / 8, bx = (x + (row % 2) * 8) % 16;
    if (y % 8 == 0 || bx == 0) return {200, 196, 186};
    // As with the cobbles, the index is constant across one brick.
    return Shade({160, 68, 50}, 0.85f + 0.25f * Noise01((x + row * 8) / 16, row, 11));
}
Rgba Glass(int x, int y) {
    if (x == 0 || y == 0 || x == 31 || y == 31) return {210, 230, 240};
    if (x == y + 6 || x == y + 8) return {240, 250, 255, 160};  // a glint
    return {200, 225, 240, 40};
}
Rgba Leaves(int x, int y) {
    const float n = Smooth(x, y, 12);
    if (Noise01(x, y, 13) < 0.18f) return {0, 0, 0, 0};
    return Shade({58, 122, 40}, 0.7f + 0.5f * n);
}
Rgba Blades(int x, int y, uint32_t seed, Rgba colour) {
    // Upright blades of random height, leaning a little.
    const int blade = x / 4;
    const int height = 14 + static_cast<int>(Noise01(blade, 0, seed) * 17.f);
    const int lean = static_cast<int>(Noise01(blade, 1, seed) * 3.f) - 1;
    // The lean shows only from y = 16, where the division first reaches a whole pixel. A pixel is
    // tested against its own 4 px column's blade alone, so a leaning blade is cut at the column's
    // edge.
    const int centre = blade * 4 + 2 + (lean * y) / 16;
    if (y < height && std::abs(x - centre) <= (y < height - 4 ? 1 : 0)) return Shade(colour, 0.8f + 0.3f * Noise01(x, y, seed));
    return {0, 0, 0, 0};
}
Rgba TallGrass(int x, int y) { return Blades(x, y, 14, {96, 170, 60}); }
Rgba Reed(int x, int y) { return Blades(x, y, 15, {150, 160, 80}); }
Rgba Flower(int x, int y) {
    const float dx = static_cast<float>(x) - 15.5f, dy = static_cast<float>(y) - 22.f;
    // The tests run from the inside out: heart within 3 px, petals within 6, then the stem, which
    // the petals therefore cover above y = 16.
    if (dx * dx + dy * dy < 9.f) return {250, 220, 60};
    if (dx * dx + dy * dy < 36.f) return {220, 50, 70};
    if (std::abs(x - 16) <= 0 && y < 20) return {60, 140, 40};
    return {0, 0, 0, 0};
}
Rgba Sapling(int x, int y) {
    // Tested before the crown, so the trunk shows in front of the leaves where they overlap, from
    // y = 12 to 17.
    if (std::abs(x - 16) <= 1 && y < 18) return {92, 66, 40};
    const float dx = static_cast<float>(x) - 15.5f, dy = static_cast<float>(y) - 20.f;
    if (dx * dx + dy * dy < 80.f && Noise01(x, y, 16) > 0.25f) return Shade({70, 140, 50}, 0.8f + 0.3f * Smooth(x, y, 17));
    return {0, 0, 0, 0};
}
Rgba Floor(int x, int y) { return Shade({40, 38, 44}, 0.7f + 0.6f * Noise01(x / 2, y / 2, 18)); }
Rgba CloseButton(int x, int y) {
    if (x < 2 || y < 2 || x > 29 || y > 29) return {120, 20, 20};
    if (std::abs(x - y) <= 1 || std::abs(x + y - 31) <= 1) return {255, 255, 255};
    return {200, 40, 40};
}

struct TileArt {
    TilePos at;
    TileFn draw;
};
// A tile needs both a position in the header and an entry here; positions must stay distinct, or
// the later entry overwrites the earlier.
const TileArt kArt[] = {
    {kGrassTop, Grass},    {kGrassSide, GrassSide},     {kGround, Ground},       {kStone, Stone},
    {kSand, Sand},         {kCobble, Cobble},           {kLogSide, LogSide},     {kLogTop, LogTop},
    {kHatchClosed, HatchClosed}, {kFlower, Flower},     {kLeaves, Leaves},       {kGlass, Glass},
    {kReed, Reed},         {kTallGrass, TallGrass},     {kPlanks, Planks},       {kBrick, Brick},
    {kHatchOpen, HatchOpen}, {kFloor, Floor},           {kCloseButton, CloseButton}, {kSapling, Sapling},
};

}  // namespace

std::vector<uint8_t> Draw() {
    // Zero filling leaves tiles without an entry fully transparent.
    std::vector<uint8_t> rgba(static_cast<size_t>(kSize) * kSize * 4, 0);
    for (const TileArt& t : kArt)
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x) {
                const Rgba c = t.draw(x, y);
                // Tiles and their pixels count up from the bottom; image rows count down.
                const int px = t.at.x * kTile + x;
                // For a tile at y = 15, its top pixel 31 gives row 511 - 511 = 0, the image's
                // first row.
                const int row = kSize - 1 - (t.at.y * kTile + y);
                uint8_t* p = &rgba[(static_cast<size_t>(row) * kSize + px) * 4];
                p[0] = static_cast<uint8_t>(c.r);
                p[1] = static_cast<uint8_t>(c.g);
                p[2] = static_cast<uint8_t>(c.b);
                p[3] = static_cast<uint8_t>(c.a);
            }
    return rgba;
}

// The input must hold kSize * kSize * 4 bytes, tightly packed, as Draw returns it. An empty result
// means the encoding failed.
std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> out;
    // The lambda captures nothing so that it converts to the plain function pointer stb takes; the
    // output vector travels through the context argument instead.
    auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<const uint8_t*>(data);
        static_cast<std::vector<uint8_t>*>(context)->insert(static_cast<std::vector<uint8_t>*>(context)->end(), bytes,
                                                            bytes + size);
    };
    if (!stbi_write_png_to_func(append, &out, kSize, kSize, 4, rgba.data(), kSize * 4)) out.clear();
    return out;
}

}  // namespace dravik::atlas
