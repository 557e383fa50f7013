/*
 * Loads PNG files into 8-bit RGBA textures, reads and writes their pixels, and cuts sprites out of
 * them. LoadPNG reads the file and passes its bytes to DecodePNG, which checks the size before
 * decoding and turns the rows over. Pixels are stored four bytes each with row 0 at the bottom,
 * and the pixel methods and sprite rectangles count from there. Failures return null and put the
 * reason in `error`, which may itself be null.
 */
#include "engine/render/texture.h"

#include "engine/core/file.h"
#include "engine/core/format.h"

// The decoder is compiled here, private to this file, so another library
// that compiles its own copy cannot clash with it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wshadow=local"
#pragma GCC diagnostic ignored "-Wpedantic"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>
#include <limits>

namespace dravik {

namespace {
// Rounds to the nearest step, so 0.5 becomes 128; values outside 0 to 1 are clamped first.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }
// Images past this side are refused before any pixel is decoded.
constexpr int kMaxSide = 8192;
}  // namespace

// Sides are at least 1, which GetPixel needs for its clamp to w - 1 and h - 1. The size of rgba is
// computed from w and h, so the class must declare those two before it.
Texture2D::Texture2D(int width, int height, glm::vec4 fill)
    : w(std::max(1, width)), h(std::max(1, height)), rgba(static_cast<size_t>(w) * h * 4) {
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = ToByte(fill.r), rgba[i + 1] = ToByte(fill.g), rgba[i + 2] = ToByte(fill.b), rgba[i + 3] = ToByte(fill.a);
    }
}

TexturePtr Texture2D::LoadPNG(const std::string& path, std::string* error) {
    std::string readError;
    const auto bytes = File::ReadAll(path, &readError);
    if (!bytes) {
        if (error) *error = path + ": " + readError;
        return nullptr;
    }
    std::string decodeError;
    auto texture = DecodePNG(*bytes, &decodeError);
    if (!texture) {
        if (error) *error = path + ": " + decodeError;
        return nullptr;
    }
    texture->name = path;
    return texture;
}

TexturePtr Texture2D::DecodePNG(std::string_view bytes, std::string* error) {
    // stb_image takes the length as an int.
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        if (error) *error = "file too large";
        return nullptr;
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    // Reads only the header, so an oversized image is turned away before memory for its pixels is
    // allocated.
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        if (error) *error = std::string("not an image: ") + stbi_failure_reason();
        return nullptr;
    }
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        if (error) *error = Format("image size {}x{} outside 1-{}", width, height, kMaxSide);
        return nullptr;
    }
    // The final 4 asks for RGBA whatever the file holds, so a row is always width * 4 bytes;
    // `channels` still reports the file's own count.
    stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
    if (!pixels) {
        if (error) *error = std::string("cannot decode: ") + stbi_failure_reason();
        return nullptr;
    }
    auto texture = std::make_shared<Texture2D>(width, height);
    // PNG rows run from the top; ours from the bottom.
    const size_t row = static_cast<size_t>(width) * 4;
    // With a height of 3, our row 0 comes from the decoder's row 2.
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels + static_cast<size_t>(height - 1 - y) * row, row, texture->rgba.data() + y * row);
    stbi_image_free(pixels);
    return texture;
}

// One shared texture for all callers, so painting on it would show everywhere it is used.
TexturePtr Texture2D::Placeholder() {
    static const TexturePtr check = [] {
        auto t = std::make_shared<Texture2D>(8, 8);
        // Halving the coordinates makes squares of 2x2 pixels: (0, 0) is black, (2, 0) magenta and
        // (2, 2) black again.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) t->SetPixel(x, y, ((x / 2 + y / 2) % 2) ? glm::vec4(1, 0, 1, 1) : glm::vec4(0, 0, 0, 1));
        t->filterMode = FilterMode::Point;
        t->name = "placeholder";
        return t;
    }();
    return check;
}

// Sets no pixels itself; the colour is the constructor's default fill.
TexturePtr Texture2D::White() {
    static const TexturePtr white = [] {
        auto t = std::make_shared<Texture2D>(2, 2);
        t->name = "white";
        return t;
    }();
    return white;
}

// Coordinates past an edge read the edge pixel, which GetPixelBilinear relies on for its outer
// neighbours.
glm::vec4 Texture2D::GetPixel(int x, int y) const {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
    return glm::vec4(p[0], p[1], p[2], p[3]) / 255.f;
}

glm::vec4 Texture2D::GetPixelBilinear(float u, float v) const {
    // NaN would pass through the clamp, and converting it to int is undefined.
    if (!std::isfinite(u) || !std::isfinite(v)) return GetPixel(0, 0);
    // Pixel centres sit at half steps, so u = 0.5 / width reads pixel 0 alone.
    const float fx = std::clamp(u, 0.f, 1.f) * w - 0.5f;
    const float fy = std::clamp(v, 0.f, 1.f) * h - 0.5f;
    // At width 4, u = 0.5 gives fx = 1.5, an equal mix of pixels 1 and 2. u = 0 gives -0.5, so x0
    // is -1 and both neighbours clamp to pixel 0.
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const float tx = fx - x0, ty = fy - y0;
    const glm::vec4 bottom = GetPixel(x0, y0) * (1 - tx) + GetPixel(x0 + 1, y0) * tx;
    const glm::vec4 top = GetPixel(x0, y0 + 1) * (1 - tx) + GetPixel(x0 + 1, y0 + 1) * tx;
    return bottom * (1 - ty) + top * ty;
}

// Writes outside the texture are dropped, where GetPixel would clamp.
void Texture2D::SetPixel(int x, int y, glm::vec4 color) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
    p[0] = ToByte(color.r), p[1] = ToByte(color.g), p[2] = ToByte(color.b), p[3] = ToByte(color.a);
}

// The rectangle is in texture pixels from the bottom left and may cover the whole texture, but
// must not be empty. A NaN in it fails the comparisons and is refused too. The pivot is stored
// unchecked.
std::shared_ptr<Sprite> Sprite::Create(TexturePtr texture, Rect rect, glm::vec2 pivot, std::string* error) {
    if (!texture) {
        if (error) *error = "no texture";
        return nullptr;
    }
    const bool inside = rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 &&
                        rect.xMax() <= texture->width() && rect.yMax() <= texture->height();
    if (!inside) {
        if (error)
            *error = Format("rectangle ({}, {}, {}, {}) is outside the {}x{} texture", rect.x, rect.y, rect.width,
                            rect.height, texture->width(), texture->height());
        return nullptr;
    }
    auto sprite = std::make_shared<Sprite>();
    sprite->texture = std::move(texture);
    sprite->rect = rect;
    sprite->pivot = pivot;
    return sprite;
}

// Gives u0, v0, u1, v1 in the order UiQuad expects. The rectangle (16, 0, 16, 16) of a 64x32
// texture gives (0.25, 0, 0.5, 0.5). The texture must be set.
glm::vec4 Sprite::uv() const {
    const float tw = static_cast<float>(texture->width()), th = static_cast<float>(texture->height());
    return {rect.x / tw, rect.y / th, rect.xMax() / tw, rect.yMax() / th};
}

}  // namespace dravik
