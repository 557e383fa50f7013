// shot_check SHOT SKY_RAMP TIMER: exit 0 when a screenshot of the sandbox
// looks like a world under its sky: enough detail and colours to not be
// blank, a top band of the ramp's sky colour at that time of day, and a
// bottom band (between the hands) of land rather than sky.
#include "tests/testing/stb_image_impl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    bool Load(const char* path) {
        int n = 0;
        unsigned char* data = stbi_load(path, &w, &h, &n, 3);
        if (!data) return false;
        px.assign(data, data + static_cast<size_t>(w) * h * 3);
        stbi_image_free(data);
        return true;
    }
    Rgb At(int x, int y) const {
        const unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 3];
        return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
    }
};

// Median per channel over a rectangle: text and a stray leaf do not move it.
Rgb Median(const Picture& p, int x0, int y0, int x1, int y1) {
    std::vector<double> c[3];
    for (int y = y0; y < y1; y += 2)
        for (int x = x0; x < x1; x += 2) {
            const Rgb v = p.At(x, y);
            c[0].push_back(v.r), c[1].push_back(v.g), c[2].push_back(v.b);
        }
    for (auto& v : c) std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return {c[0][c[0].size() / 2], c[1][c[1].size() / 2], c[2][c[2].size() / 2]};
}

double Cosine(const Rgb& a, const Rgb& b) {
    const double dot = a.r * b.r + a.g * b.g + a.b * b.b;
    return dot / (std::sqrt(a.r * a.r + a.g * a.g + a.b * a.b) * std::sqrt(b.r * b.r + b.g * b.g + b.b * b.b) + 1e-9);
}

int Fail(const char* why) { return std::fprintf(stderr, "shot_check: %s\n", why), 1; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return std::fprintf(stderr, "usage: shot_check SHOT SKY_RAMP TIMER\n"), 2;
    Picture shot, ramp;
    if (!shot.Load(argv[1]) || !ramp.Load(argv[2])) return Fail("cannot read the pictures");
    const double timer = std::atof(argv[3]);

    // Not blank: the luminance spreads and many colours show.
    double sum = 0, sumSq = 0;
    std::set<unsigned> colours;
    const size_t pixels = static_cast<size_t>(shot.w) * shot.h;
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned char* p = &shot.px[i * 3];
        const double y = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        sum += y, sumSq += y * y;
        colours.insert(unsigned(p[0] >> 3) << 10 | unsigned(p[1] >> 3) << 5 | unsigned(p[2] >> 3));
    }
    const double mean = sum / pixels, spread = std::sqrt(std::max(0.0, sumSq / pixels - mean * mean));
    std::printf("shot_check: luminance spread %.1f, %zu colours\n", spread, colours.size());
    if (spread < 15) return Fail("the picture is nearly flat");
    if (colours.size() < 200) return Fail("too few colours");

    // The sky band: the ramp's colour at that time (brightened by the fog it is mixed with).
    const double at = std::clamp(timer, 0.0, 1.0) * (ramp.w - 1);
    const int i0 = static_cast<int>(at), i1 = std::min(i0 + 1, ramp.w - 1);
    const Rgb a = ramp.At(i0, 0), b = ramp.At(i1, 0);
    const double f = at - i0;
    const Rgb expected{a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
    const Rgb top = Median(shot, shot.w / 8, 0, shot.w * 7 / 8, shot.h / 6);
    std::printf("shot_check: top band %.2f %.2f %.2f, ramp sky %.2f %.2f %.2f\n", top.r, top.g, top.b, expected.r,
                expected.g, expected.b);
    if (Cosine(top, expected) < 0.995) return Fail("the top band is not the ramp's sky colour");
    if (top.r + top.g + top.b < expected.r + expected.g + expected.b) return Fail("the top band is darker than the sky");

    // The land band: between the hands, most pixels are far from the sky colour and not blue.
    int land = 0, seen = 0;
    for (int y = shot.h * 7 / 8; y < shot.h; y += 2)
        for (int x = shot.w * 2 / 5; x < shot.w * 3 / 5; x += 2) {
            const Rgb v = shot.At(x, y);
            const double d = std::abs(v.r - top.r) + std::abs(v.g - top.g) + std::abs(v.b - top.b);
            land += d > 0.25 && v.b <= std::max(v.r, v.g);
            ++seen;
        }
    std::printf("shot_check: land band %d of %d pixels\n", land, seen);
    if (land * 10 < seen * 8) return Fail("the bottom band is not land");
    return 0;
}
