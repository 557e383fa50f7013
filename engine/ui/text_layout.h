// engine/ui/text_layout.h
//
// Lays text out into glyph quads (rich text, wrapping, alignment). Layouts
// are cached by text and settings, so a label that did not change costs a
// look-up, not a layout, every frame.
#pragma once

#include "engine/core/reflection.h"
#include "engine/render/rect.h"
#include "engine/render/texture.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace dravik {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

}  // namespace dravik

DRAVIK_ENUM_NAMES(dravik::TextAnchor, "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                  "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight");

namespace dravik {

struct TextSettings {
    int fontSize = 14;
    bool bold = false, italic = false;
    bool richText = false;
    bool wordWrap = false;
    float width = 0;  // wrap and horizontal alignment width; 0: none
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool operator==(const TextSettings&) const = default;
};

struct LaidGlyph {
    Rect rect;  // from the layout's top left, y down
    glm::vec4 uv;
    const Texture2D* atlas;
    glm::vec4 color;  // used when ownColor (a rich-text colour)
    bool ownColor;
    float shear;  // italics: x offset of the top edge
};

struct TextLayout {
    std::vector<LaidGlyph> glyphs;
    glm::vec2 size{0.f};  // width of the widest line, height of all lines
    std::string plain;    // the text as shown
};

class TextLayouter {
public:
    // Needs Font::LoadDefaults first; without fonts the layout is empty.
    static const TextLayout& Layout(std::string_view text, const TextSettings& settings);
    static int layoutsMade() { return made; }  // how many were not in the cache
    static void ClearCache();

private:
    static inline int made = 0;
};

}  // namespace dravik
