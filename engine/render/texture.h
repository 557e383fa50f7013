// engine/render/texture.h
//
// Texture2D: RGBA8 pixels kept on the CPU (rows from the bottom, as texture
// coordinates run), uploaded by the renderer when their version changes.
// Sprite: a rectangle of a texture, measured from its lower left, with a pivot.
#pragma once

#include "engine/render/rect.h"

#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

enum class FilterMode { Point, Bilinear };

class Texture2D {
public:
    Texture2D(int width, int height, glm::vec4 fill = {1, 1, 1, 1});

    // A PNG file or its bytes; null with the reason in `error` when unreadable.
    static std::shared_ptr<Texture2D> LoadPNG(const std::string& path, std::string* error = nullptr);
    static std::shared_ptr<Texture2D> DecodePNG(std::string_view bytes, std::string* error = nullptr);
    // A magenta and black check that shows where a texture failed to load.
    static std::shared_ptr<Texture2D> Placeholder();
    static std::shared_ptr<Texture2D> White();

    std::string name;
    FilterMode filterMode = FilterMode::Bilinear;

    int width() const { return w; }
    int height() const { return h; }
    // Outside the texture the edge pixel is read (clamped).
    glm::vec4 GetPixel(int x, int y) const;
    // u, v in 0-1 from the lower left, clamped to the edge.
    glm::vec4 GetPixelBilinear(float u, float v) const;
    void SetPixel(int x, int y, glm::vec4 color);
    const std::vector<uint8_t>& Pixels() const { return rgba; }
    std::vector<uint8_t>& MutablePixels() { return rgba; }
    // Marks CPU-side edits for upload.
    void Apply() { changeVersion = NextVersion(); }
    // Unique across textures, like Mesh::version.
    uint64_t version() const { return changeVersion; }

private:
    static uint64_t NextVersion() {
        static uint64_t counter = 0;
        return ++counter;
    }
    int w, h;
    std::vector<uint8_t> rgba;
    uint64_t changeVersion = NextVersion();
};

using TexturePtr = std::shared_ptr<Texture2D>;

class Sprite {
public:
    // The rectangle must lie inside the texture; otherwise null and `error` says why.
    static std::shared_ptr<Sprite> Create(TexturePtr texture, Rect rect, glm::vec2 pivot = {0.5f, 0.5f},
                                          std::string* error = nullptr);
    TexturePtr texture;
    Rect rect;              // pixels from the lower left
    glm::vec2 pivot{0.5f};  // 0-1 inside the rectangle
    // Texture coordinates of the rectangle: u0, v0, u1, v1.
    glm::vec4 uv() const;
};

}  // namespace dravik
