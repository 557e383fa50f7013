// engine/ui/rich_text.h
//
// The rich-text markup labels may carry: <color=name|#rrggbb[aa]>, <b>, <i>,
// <size=n>, each closed by its own </...>. A malformed tag shows literally,
// an unclosed one ends with the label, sizes are clamped. Text from a peer
// goes through Escape first, so it always shows exactly as typed.
#pragma once

#include <glm/vec4.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

struct TextRun {
    std::string text;
    std::optional<glm::vec4> color;
    bool bold = false, italic = false;
    int size = 0;  // 0: the style's size
};

class RichText {
public:
    static constexpr int kMinSize = 4, kMaxSize = 128;
    // Runs of equal look, in order. Plain text is one run.
    static std::vector<TextRun> Parse(std::string_view text);
    // The text as shown, markup removed.
    static std::string Plain(std::string_view text);
    // Text that shows literally inside rich text: "<" and "&" become entities
    // the parser turns back ("&lt;", "&amp;").
    static std::string Escape(std::string_view text);
    // A colour name the markup knows ("yellow", "gray", ...) or "#rrggbb[aa]".
    static std::optional<glm::vec4> ParseColor(std::string_view value);
};

}  // namespace dravik
