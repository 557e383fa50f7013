// Writes the block atlas: dravik-atlas [OUT.png] (default content/atlas/atlas.png).
#include "content/atlas/atlas.h"
#include "engine/core/file.h"

#include <cstdio>
#include <string>

// Exits with 2 on wrong usage, 1 when encoding or writing fails, and 0 after printing the path.
int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: dravik-atlas [OUT.png]\n");
        return 2;
    }
    const std::string out = argc == 2 ? argv[1] : std::string(DRAVIK_CONTENT_DIR) + "/atlas/atlas.png";
    const auto png = dravik::atlas::EncodePng(dravik::atlas::Draw());
    // Testing for empty first means a failed encoding never replaces an existing atlas.
    if (png.empty() || !dravik::File::WriteAtomic(out, std::string(png.begin(), png.end()))) {
        std::fprintf(stderr, "dravik-atlas: could not write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}
