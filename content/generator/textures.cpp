#include "content/generator/textures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace dravik::content {

std::string Paint(int w, int h, const std::function<Rgba(int x, int y)>& px) {
    // The cast comes first so the size is multiplied as size_t and not as int.
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba c = px(x, y);
            uint8_t* p = &bytes[(static_cast<size_t>(y) * w + x) * 4];
            const float v[4] = {c.r, c.g, c.b, c.a};
            // Clamping before the conversion lets a painter overshoot: 1.2 becomes 255 instead of
            // wrapping round.
            for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(std::lround(std::clamp(v[i], 0.f, 1.f) * 255.f));
        }
    int length = 0;
    unsigned char* png = stbi_write_png_to_mem(bytes.data(), w * 4, w, h, 4, &length);
    std::string out(reinterpret_cast<const char*>(png), static_cast<size_t>(length));
    // The encoder allocates the buffer and the caller owns it, so it is copied into the string and
    // then released with the library's own macro.
    STBIW_FREE(png);
    return out;
}

namespace {

// A rounded frame whose corners stay crisp when 9-sliced with a border of `radius`.
std::string Frame(Rgba fill, Rgba edge, int side, float radius) {
    return Paint(side, side, [=](int x, int y) {
        // Finds the nearest point of the inner square, so d is zero in the middle and grows
        // towards the border. `side` must be at least twice `radius`, or the clamp limits would
        // cross.
        const float cx = std::clamp(x + 0.5f, radius, side - radius), cy = std::clamp(y + 0.5f, radius, side - radius);
        const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
        const float inside = std::clamp(radius - d, 0.f, 1.f);
        // The rim blends in over one pixel. With side 24 and radius 6, halfway down the left side,
        // pixel 0 has d 5.5 and is edge colour at half alpha, pixel 1 is a half blend and pixel 2
        // is plain fill.
        const float rim = std::clamp(d - (radius - 2.f), 0.f, 1.f);
        Rgba c{fill.r + (edge.r - fill.r) * rim, fill.g + (edge.g - fill.g) * rim, fill.b + (edge.b - fill.b) * rim,
               (fill.a + (edge.a - fill.a) * rim) * inside};
        return c;
    });
}

// Warm light around sunrise (0 and 1) and sunset (0.5).
float Dusk(float t) {
    // The day wraps round, so sunrise counts at both ends. The glow is 1 at t 0.5, about 0.61 at
    // 0.55 and 0.14 at 0.6.
    const float d = std::min({std::abs(t), std::abs(t - 0.5f), std::abs(t - 1.f)});
    return std::exp(-std::pow(d * 14.f, 2.f));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> AllTextures() {
    return {
        {"textures/crosshair.png", Paint(32, 32, [](int x, int y) {
             const int dx = std::abs(2 * x - 31), dy = std::abs(2 * y - 31);
             const bool arm = (dx <= 1 && dy >= 6 && dy <= 24) || (dy <= 1 && dx >= 6 && dx <= 24);
             const bool outline = (dx <= 3 && dy >= 4 && dy <= 26) || (dy <= 3 && dx >= 4 && dx <= 26);
             return arm ? Rgba{1, 1, 1, 1} : outline ? Rgba{0, 0, 0, 0.6f} : Rgba{0, 0, 0, 0};
         })},
        {"skins/button.png", Frame({0.26f, 0.28f, 0.32f, 0.95f}, {0.55f, 0.6f, 0.68f, 1}, 24, 6)},
        {"skins/panel.png", Frame({0.08f, 0.09f, 0.11f, 0.85f}, {0.3f, 0.33f, 0.38f, 0.9f}, 24, 6)},
        // Sky tint across a day. The sun turns a full circle per day starting
        // at the horizon: it rises at 0, stands highest at 0.25 and sets at 0.5.
        {"textures/sky_ramp.png", Paint(256, 1, [](int x, int) {
             const float t = x / 255.f;
             const float sun = std::max(0.f, std::sin(t * 6.2831853f));
             const float dusk = Dusk(t);
             return Rgba{0.05f + 0.3f * sun + 0.45f * dusk, 0.06f + 0.4f * sun + 0.15f * dusk, 0.12f + 0.5f * sun, 1};
         })},
        {"textures/fog_ramp.png", Paint(256, 1, [](int x, int) {
             const float sun = std::max(0.f, std::sin(x / 255.f * 6.2831853f));
             return Rgba{0.1f + 0.62f * sun, 0.11f + 0.66f * sun, 0.16f + 0.66f * sun, 1};
         })},
        // The sun's colour: warm at dawn and dusk, white at noon, off at night.
        {"textures/light_ramp.png", Paint(256, 1, [](int x, int) {
             const float t = x / 255.f;
             const float sun = std::max(0.f, std::sin(t * 6.2831853f));
             const float dusk = Dusk(t);
             return Rgba{std::min(1.f, 0.05f + 0.95f * sun + 0.6f * dusk), 0.05f + 0.9f * sun + 0.25f * dusk,
                         0.08f + 0.8f * sun, 1};
         })},
        // Ambient light: a dark blue night, but bright enough that the ground a
        // few metres off still shows without the flashlight; by day enough
        // that the sides the sun misses are not black.
        {"textures/ambient_ramp.png", Paint(256, 1, [](int x, int) {
             const float sun = std::max(0.f, std::sin(x / 255.f * 6.2831853f));
             return Rgba{0.3f + 0.32f * sun, 0.33f + 0.31f * sun, 0.44f + 0.24f * sun, 1};
         })},
    };
}

}  // namespace dravik::content
