/*
 * Loads the two font faces and bakes glyphs on demand into one atlas texture per pixel size.
 * LoadDefaults must succeed before Get returns a face. GetGlyph then looks in the size's cache,
 * and on a miss rasterizes with stb_truetype, packs the bitmap into the atlas and stores the
 * metrics. NextCodepoint is the UTF-8 reader that supplies codepoints from strings.
 */
#include "engine/ui/font.h"

#include "engine/core/file.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wshadow=local"
#pragma GCC diagnostic ignored "-Wpedantic"
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>

namespace dravik {

namespace {
constexpr int kAtlasSide = 1024;
constexpr int kPad = 1;

std::unique_ptr<Font>& Slot(Font::Face face) {
    static std::unique_ptr<Font> faces[2];
    return faces[face];
}
}  // namespace

struct Font::Info {
    stbtt_fontinfo font;
};

// Glyphs are packed left to right in rows; rowHeight is the tallest glyph of the current row and
// decides where the next one starts.
struct Font::Baked {
    float scale = 1;
    std::unique_ptr<Texture2D> atlas;
    int penX = kPad, penY = kPad, rowHeight = 0;  // shelf packer, y from the top
    std::unordered_map<uint32_t, Glyph> glyphs;
};

const std::string& Font::PathOf(Face face) {
    static const std::string paths[2] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                         "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
    return paths[face];
}

bool Font::LoadDefaults(std::string& error) {
    for (Face face : {Regular, Bold}) {
        // A face that is already loaded is kept, so a call after a failure tries only what is
        // still absent.
        if (Slot(face)) continue;
        std::unique_ptr<Font> f(new Font());
        // The comma expression stores the message first and then returns false.
        if (!f->Load(PathOf(face))) return error = "UI: font not found: " + PathOf(face), false;
        Slot(face) = std::move(f);
    }
    return true;
}

Font* Font::Get(Face face) { return Slot(face).get(); }

// Defined here because the destructors of Info and Baked need the complete types, which the header
// only declares.
Font::~Font() = default;

bool Font::Load(const std::string& path) {
    auto data = File::ReadAll(path);
    if (!data) return false;
    // stb_truetype keeps a pointer into the file data instead of copying it, so `bytes` must stay
    // unchanged as long as `info` is in use.
    bytes = std::move(*data);
    info = std::make_unique<Info>();
    const auto* u = reinterpret_cast<const unsigned char*>(bytes.data());
    const int offset = stbtt_GetFontOffsetForIndex(u, 0);
    return offset >= 0 && stbtt_InitFont(&info->font, u, offset) != 0;
}

Font::Baked& Font::SizeCache(int pixelSize) {
    auto& slot = sizes[pixelSize];
    if (!slot) {
        slot = std::make_unique<Baked>();
        slot->scale = stbtt_ScaleForPixelHeight(&info->font, static_cast<float>(pixelSize));
        // White with zero alpha: glyphs write only the alpha channel, and the quad's colour tints
        // them.
        slot->atlas = std::make_unique<Texture2D>(kAtlasSide, kAtlasSide, glm::vec4(1, 1, 1, 0));
        slot->atlas->name = "font atlas";
    }
    return *slot;
}

float Font::Ascent(int pixelSize) const {
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info->font, &ascent, &descent, &gap);
    return ascent * stbtt_ScaleForPixelHeight(&info->font, static_cast<float>(pixelSize));
}

float Font::LineHeight(int pixelSize) const {
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info->font, &ascent, &descent, &gap);
    // The descent is negative in stb_truetype, so subtracting it adds the part below the baseline.
    // Rounding up gives whole-pixel lines.
    return std::ceil((ascent - descent + gap) * stbtt_ScaleForPixelHeight(&info->font, static_cast<float>(pixelSize)));
}

const Texture2D* Font::Atlas(int pixelSize) { return SizeCache(pixelSize).atlas.get(); }

// The result is cached even when nothing could be drawn, so a glyph is rasterized at most once per
// size. The reference stays valid as the cache grows, since an unordered_map does not move its
// elements.
const Glyph& Font::GetGlyph(uint32_t codepoint, int pixelSize) {
    Baked& b = SizeCache(pixelSize);
    if (auto it = b.glyphs.find(codepoint); it != b.glyphs.end()) return it->second;
    // Index 0 is the font's own missing-glyph box.
    const int index = stbtt_FindGlyphIndex(&info->font, static_cast<int>(codepoint));
    // The box is baked once under codepoint 0 and copied for each codepoint the font lacks,
    // sharing one atlas area. The test for 0 stops the recursion.
    if (index == 0 && codepoint != 0) return b.glyphs[codepoint] = GetGlyph(0, pixelSize);
    Glyph g;
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&info->font, index, &advance, &bearing);
    g.advance = advance * b.scale;
    int ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0;
    stbtt_GetGlyphBitmapBox(&info->font, index, b.scale, b.scale, &ix0, &iy0, &ix1, &iy1);
    const int w = ix1 - ix0, h = iy1 - iy0;
    // Blank glyphs such as a space, and those too large for the atlas, skip the bitmap and keep
    // only their advance.
    if (w > 0 && h > 0 && w + 2 * kPad < kAtlasSide) {
        // Starts a new row when the glyph and its padding would cross the right edge. The padding
        // keeps neighbours from bleeding into each other when sampled.
        if (b.penX + w + kPad > kAtlasSide) b.penX = kPad, b.penY += b.rowHeight + kPad, b.rowHeight = 0;
        // With no room left below, the glyph is cached with an empty quad and its advance, so the
        // text around it keeps its spacing.
        if (b.penY + h + kPad <= kAtlasSide) {
            std::vector<unsigned char> bitmap(static_cast<size_t>(w) * h);
            stbtt_MakeGlyphBitmap(&info->font, bitmap.data(), w, h, w, b.scale, b.scale, index);
            auto& px = b.atlas->MutablePixels();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int row = kAtlasSide - 1 - (b.penY + y);  // atlas rows run from the bottom
                    px[(static_cast<size_t>(row) * kAtlasSide + b.penX + x) * 4 + 3] = bitmap[static_cast<size_t>(y) * w + x];
                }
            b.atlas->Apply();
            const float side = static_cast<float>(kAtlasSide);
            g.x0 = static_cast<float>(ix0), g.y0 = static_cast<float>(iy0);
            g.x1 = static_cast<float>(ix1), g.y1 = static_cast<float>(iy1);
            // The packer counts from the top and v from the bottom. A first glyph of 10 x 12 at
            // (1, 1) gets u 1/1024 to 11/1024 and v 1011/1024 to 1023/1024.
            g.uv = {b.penX / side, (side - b.penY - h) / side, (b.penX + w) / side, (side - b.penY) / side};
            b.penX += w + kPad;
            b.rowHeight = std::max(b.rowHeight, h);
        }
    }
    return b.glyphs[codepoint] = g;
}

// Requires i < s.size() and moves i by at least one, so a loop over a string ends.
uint32_t NextCodepoint(std::string_view s, size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the number of bytes that follow; a stray continuation byte
    // gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // A sequence cut off by the end of the string uses up only its lead byte.
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
        ++i;
        return extra == 0 ? c : 0xFFFD;
    }
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc >> 6) != 2) {
            // Stops on the offending byte so that it is read again. E2 82 41 gives U+FFFD and then
            // 'A'.
            i += k;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

}  // namespace dravik
