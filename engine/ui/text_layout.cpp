/*
 * Turns a string and its settings into positioned glyphs and keeps the result for later calls.
 * Layout looks in the cache and calls Build on a miss. Build works in two passes: the first places
 * glyphs along a pen and splits them into lines, with y measured from the baseline; the second,
 * once line widths and heights are known, aligns each line and moves it down. A returned reference
 * lasts only until the cache is emptied, by ClearCache or by Layout itself when the cache is full.
 */
#include "engine/ui/text_layout.h"

#include "engine/ui/font.h"
#include "engine/ui/rich_text.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <unordered_map>

namespace dravik {

namespace {

// Keeps the full key beside the layout, because different keys may share a hash. Entries are held
// by pointer so that a growing bucket does not move a layout already handed out.
struct Entry {
    std::string text;
    TextSettings settings;
    TextLayout layout;
};

using Cache = std::unordered_map<size_t, std::vector<std::unique_ptr<Entry>>>;
Cache& TheCache() {
    static Cache cache;
    return cache;
}
// Counts entries over all buckets, so it must be reset whenever the cache is cleared.
size_t cachedCount = 0;
constexpr size_t kMaxCached = 8192;

size_t HashOf(std::string_view text, const TextSettings& s) {
    size_t h = std::hash<std::string_view>{}(text);
    // The font size takes the low 12 bits, the flags bits 12 to 15, the alignment the bits above.
    // A size that overflows its bits only causes a collision, which Layout settles by comparing
    // settings.
    const size_t bits = static_cast<size_t>(s.fontSize) | (size_t(s.bold) << 12) | (size_t(s.italic) << 13) |
                        (size_t(s.richText) << 14) | (size_t(s.wordWrap) << 15) | (static_cast<size_t>(s.alignment) << 16);
    h ^= bits + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= std::hash<float>{}(s.width) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

// A line's glyphs run from first up to the first of the next line, or to the end of the glyphs.
struct Line {
    size_t first = 0;  // glyph index
    float width = 0, ascent = 0, height = 0;
};

void Build(std::string_view text, const TextSettings& s, TextLayout& out) {
    out = {};
    std::vector<TextRun> runs;
    if (s.richText) runs = RichText::Parse(text);
    else runs.push_back({std::string(text), std::nullopt, false, false, 0});
    // Filled before the font check, so the plain text is there even when no glyphs can be laid
    // out.
    for (const auto& r : runs) out.plain += r.text;
    if (!Font::Get(Font::Regular)) return;

    std::vector<Line> lines(1);
    float pen = 0;
    size_t lastSpace = std::string::npos;  // glyph index after the last space of the line
    auto newLine = [&](size_t first) {
        lines.push_back({first, 0, 0, 0});
        pen = 0;
        lastSpace = std::string::npos;
    };
    for (const TextRun& run : runs) {
        const int size = run.size > 0 ? run.size : std::clamp(s.fontSize, RichText::kMinSize, RichText::kMaxSize);
        Font* font = Font::Get(run.bold || s.bold ? Font::Bold : Font::Regular);
        const bool italic = run.italic || s.italic;
        for (size_t i = 0; i < run.text.size();) {
            const uint32_t cp = NextCodepoint(run.text, i);
            Line& line = lines.back();
            // Measured before the newline test, so a blank line still gets the height of its run.
            line.ascent = std::max(line.ascent, font->Ascent(size));
            line.height = std::max(line.height, font->LineHeight(size));
            if (cp == '\n') {
                line.width = pen;
                newLine(out.glyphs.size());
                continue;
            }
            const Glyph& g = font->GetGlyph(cp, size);
            // A space never starts a wrap; it may hang past the width.
            if (s.wordWrap && s.width > 0 && pen + g.advance > s.width && cp != ' ') {
                if (lastSpace != std::string::npos && lastSpace > line.first) {
                    // Move the word after the last space down to a new line.
                    const float shift = out.glyphs[lastSpace].rect.x;
                    line.width = shift;
                    newLine(lastSpace);
                    lines.back().ascent = line.ascent, lines.back().height = line.height;
                    for (size_t k = lastSpace; k < out.glyphs.size(); ++k) out.glyphs[k].rect.x -= shift;
                    pen -= shift;
                } else if (pen > 0) {
                    // The line has no space to break at, so the word is split before this glyph.
                    // With the pen at 0 the glyph stays, however wide, as a new line would give it
                    // no more room.
                    line.width = pen;
                    newLine(out.glyphs.size());
                    lines.back().ascent = font->Ascent(size), lines.back().height = font->LineHeight(size);
                }
            }
            if (cp != ' ' || pen > 0 || lines.back().first == out.glyphs.size()) {
                LaidGlyph lg;
                lg.rect = {pen + g.x0, g.y0, g.x1 - g.x0, g.y1 - g.y0};  // y from the baseline for now
                lg.uv = g.uv;
                lg.atlas = font->Atlas(size);
                lg.color = run.color.value_or(glm::vec4(1.f));
                lg.ownColor = run.color.has_value();
                // The top edge leans by a fifth of the glyph's height: 4 for a glyph 20 tall.
                lg.shear = italic ? (g.y1 - g.y0) * 0.2f : 0.f;
                out.glyphs.push_back(lg);
                pen += g.advance;
            }
            // Taken after the space is added, so it is the index where the next word begins.
            if (cp == ' ') lastSpace = out.glyphs.size();
        }
    }
    lines.back().width = pen;

    float y = 0;
    for (size_t l = 0; l < lines.size(); ++l) {
        Line& line = lines[l];
        // A line that received no character, as with empty text or after a final newline, takes
        // the regular font's height.
        if (line.height == 0) line.height = Font::Get(Font::Regular)->LineHeight(s.fontSize), line.ascent = Font::Get(Font::Regular)->Ascent(s.fontSize);
        const size_t end = l + 1 < lines.size() ? lines[l + 1].first : out.glyphs.size();
        // The anchors come in rows of left, centre and right, so MiddleRight, 5, gives column 2.
        // The vertical part is not applied here.
        const int column = static_cast<int>(s.alignment) % 3;
        const float room = s.width > 0 ? s.width - line.width : 0.f;
        // With width 100 and a line of 61, centring shifts by floor(19.5) = 19.
        const float dx = column == 0 ? 0.f : column == 1 ? std::floor(room * 0.5f) : room;
        for (size_t k = line.first; k < end; ++k) {
            out.glyphs[k].rect.x += dx;
            // Turns the baseline-relative y into a distance from the layout's top.
            out.glyphs[k].rect.y += y + line.ascent;
        }
        out.size.x = std::max(out.size.x, line.width);
        y += line.height;
    }
    out.size.y = y;
}

}  // namespace

const TextLayout& TextLayouter::Layout(std::string_view text, const TextSettings& settings) {
    auto& bucket = TheCache()[HashOf(text, settings)];
    for (const auto& e : bucket)
        if (e->settings == settings && e->text == text) return e->layout;
    if (cachedCount >= kMaxCached) {
        // Clearing destroys the bucket referred to above, so the look-up starts over. The second
        // call finds a count of 0 and cannot come back here.
        TheCache().clear();
        cachedCount = 0;
        return Layout(text, settings);
    }
    auto entry = std::make_unique<Entry>();
    entry->text = std::string(text);
    entry->settings = settings;
    Build(text, settings, entry->layout);
    ++made;
    ++cachedCount;
    bucket.push_back(std::move(entry));
    return bucket.back()->layout;
}

void TextLayouter::ClearCache() {
    TheCache().clear();
    cachedCount = 0;
}

}  // namespace dravik
