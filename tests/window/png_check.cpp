// png_check FILE W H: exit 0 when FILE is a W x H picture that is not one
// flat colour (the window smoke test's look at its screenshot).
// png_check FILE W H --pixel X Y R G B: exit 0 when the pixel at (X, Y) from
// the top left is within 40 of that colour in each channel.
#include "tests/testing/stb_image_impl.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

int main(int argc, char** argv) {
    const bool pixelCheck = argc == 10 && std::string(argv[4]) == "--pixel";
    if (argc != 4 && !pixelCheck) return std::fprintf(stderr, "usage: png_check FILE W H [--pixel X Y R G B]\n"), 2;
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(argv[1], &w, &h, &n, 3);
    if (!px) return std::fprintf(stderr, "png_check: cannot read %s\n", argv[1]), 1;
    if (w != std::atoi(argv[2]) || h != std::atoi(argv[3]))
        return std::fprintf(stderr, "png_check: %s is %dx%d, expected %sx%s\n", argv[1], w, h, argv[2], argv[3]), 1;
    if (pixelCheck) {
        const int x = std::atoi(argv[5]), y = std::atoi(argv[6]);
        if (x < 0 || y < 0 || x >= w || y >= h) return std::fprintf(stderr, "png_check: pixel outside the picture\n"), 2;
        const unsigned char* p = px + (static_cast<long>(y) * w + x) * 3;
        const int want[3] = {std::atoi(argv[7]), std::atoi(argv[8]), std::atoi(argv[9])};
        const int got[3] = {p[0], p[1], p[2]};
        stbi_image_free(px);
        for (int c = 0; c < 3; ++c)
            if (std::abs(got[c] - want[c]) > 40)
                return std::fprintf(stderr, "png_check: pixel (%d, %d) is %d,%d,%d, expected %d,%d,%d\n", x, y, got[0],
                                    got[1], got[2], want[0], want[1], want[2]),
                       1;
        std::printf("png_check: pixel (%d, %d) is %d,%d,%d\n", x, y, got[0], got[1], got[2]);
        return 0;
    }
    std::set<unsigned> colours;
    for (long i = 0; i < static_cast<long>(w) * h && colours.size() < 64; i += 7)
        colours.insert(unsigned(px[i * 3]) << 16 | unsigned(px[i * 3 + 1]) << 8 | px[i * 3 + 2]);
    stbi_image_free(px);
    if (colours.size() < 16) return std::fprintf(stderr, "png_check: %s has only %zu colours\n", argv[1], colours.size()), 1;
    std::printf("png_check: %s %dx%d, at least %zu colours\n", argv[1], w, h, colours.size());
    return 0;
}
