// engine/ui/font.h
//
// TrueType fonts through stb_truetype: DejaVu Sans and Sans Bold, found where
// fonts-dejavu-core installs them. Glyphs are baked into one atlas per pixel
// size on first use; a codepoint the font lacks draws its missing-glyph box.
#pragma once

#include "engine/render/texture.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace dravik {

struct Glyph {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // quad from the pen on the baseline, y down
    glm::vec4 uv{0.f};                     // u0, v0 (bottom), u1, v1 (top)
    float advance = 0;
};

class Font {
public:
    enum Face { Regular, Bold };

    // Loads both faces once; false with "UI: font not found: <path>" when a
    // file is missing or unreadable.
    static bool LoadDefaults(std::string& error);
    // The face; null until LoadDefaults succeeded.
    static Font* Get(Face face);
    static const std::string& PathOf(Face face);

    const Glyph& GetGlyph(uint32_t codepoint, int pixelSize);
    float Ascent(int pixelSize) const;
    float LineHeight(int pixelSize) const;
    // The atlas of one pixel size (glyphs of that size live in it).
    const Texture2D* Atlas(int pixelSize);

    ~Font();

private:
    struct Baked;
    Font() = default;
    Baked& SizeCache(int pixelSize);
    bool Load(const std::string& path);
    std::string bytes;
    struct Info;
    std::unique_ptr<Info> info;
    std::unordered_map<int, std::unique_ptr<Baked>> sizes;
};

// Next codepoint of UTF-8 text at `i` (advanced); malformed bytes read as U+FFFD.
uint32_t NextCodepoint(std::string_view text, size_t& i);

}  // namespace dravik
