// brightness_check DARK.png LIT.png MIN_GAIN [MIN_DARK]: exit 0 when the mean
// brightness of the middle of LIT (the centre half of each side) is at least
// MIN_GAIN above that of DARK, on a 0-255 scale, and, when MIN_DARK is given,
// DARK's own middle is at least that bright. Prints both means.
#include "tests/testing/stb_image_impl.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Mean of (r + g + b) / 3 over the centre half of the picture; -1 when unreadable.
double MiddleMean(const char* path) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(path, &w, &h, &n, 3);
    if (!px) return -1.0;
    double sum = 0.0;
    long count = 0;
    for (int y = h / 4; y < h * 3 / 4; ++y)
        for (int x = w / 4; x < w * 3 / 4; ++x) {
            const unsigned char* p = px + (static_cast<long>(y) * w + x) * 3;
            sum += (p[0] + p[1] + p[2]) / 3.0;
            ++count;
        }
    stbi_image_free(px);
    return count ? sum / static_cast<double>(count) : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) return std::fprintf(stderr, "usage: brightness_check DARK LIT MIN_GAIN [MIN_DARK]\n"), 2;
    const double dark = MiddleMean(argv[1]), lit = MiddleMean(argv[2]);
    if (dark < 0 || lit < 0) return std::fprintf(stderr, "brightness_check: cannot read the pictures\n"), 1;
    const double gain = std::atof(argv[3]);
    std::printf("brightness_check: middle %.1f without the light, %.1f with it\n", dark, lit);
    if (lit - dark < gain) return std::fprintf(stderr, "brightness_check: the light adds less than %.1f\n", gain), 1;
    if (argc == 5 && dark < std::atof(argv[4]))
        return std::fprintf(stderr, "brightness_check: without the light the middle is darker than %s\n", argv[4]), 1;
    return 0;
}
