/*
 * Parses inline markup for bold, italic, colour and size into runs of text that share one look,
 * and converts to and from plain text. Parse walks the string once, trying an entity, then a tag,
 * then a literal byte, and keeps a stack of earlier looks so nested tags can be undone. Bad markup
 * is not an error: it stays visible as typed. Escape writes the entities that Parse decodes, so
 * escaped text comes back unchanged.
 */
#include "engine/ui/rich_text.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace dravik {

namespace {

struct Named {
    const char* name;
    glm::vec4 color;
};
constexpr Named kColors[] = {
    {"black", {0, 0, 0, 1}},          {"white", {1, 1, 1, 1}},          {"red", {1, 0, 0, 1}},
    {"green", {0, 0.5f, 0, 1}},       {"lime", {0, 1, 0, 1}},           {"blue", {0, 0, 1, 1}},
    {"yellow", {1, 0.92f, 0.016f, 1}}, {"cyan", {0, 1, 1, 1}},          {"aqua", {0, 1, 1, 1}},
    {"magenta", {1, 0, 1, 1}},        {"grey", {0.5f, 0.5f, 0.5f, 1}},  {"gray", {0.5f, 0.5f, 0.5f, 1}},
    {"silver", {0.75f, 0.75f, 0.75f, 1}}, {"orange", {1, 0.65f, 0, 1}}, {"brown", {0.65f, 0.16f, 0.16f, 1}},
    {"purple", {0.5f, 0, 0.5f, 1}},   {"navy", {0, 0, 0.5f, 1}},        {"olive", {0.5f, 0.5f, 0, 1}},
    {"maroon", {0.5f, 0, 0, 1}},      {"teal", {0, 0.5f, 0.5f, 1}},     {"lightblue", {0.68f, 0.85f, 0.9f, 1}},
    {"darkblue", {0, 0, 0.63f, 1}},
};

enum class Kind { Bold, Italic, Color, Size };

struct Open {
    Kind kind;
    TextRun before;  // the look to return to when it closes
};

// Reads one tag starting at text[at] == '<'. Returns its length, or 0 when
// it is not a tag we know (then the '<' shows literally).
size_t ReadTag(std::string_view text, size_t at, bool& closing, Kind& kind, std::string_view& value) {
    // The search may run past another '<'. In "a < b <b>x" the first body is " b <b", which
    // matches no name, so that '<' is literal and the scan still reaches the real tag.
    const size_t end = text.find('>', at);
    if (end == std::string_view::npos) return 0;
    std::string_view body = text.substr(at + 1, end - at - 1);
    closing = !body.empty() && body[0] == '/';
    if (closing) body.remove_prefix(1);
    const size_t eq = body.find('=');
    const std::string_view name = body.substr(0, eq);
    value = eq == std::string_view::npos ? std::string_view{} : body.substr(eq + 1);
    if (closing && eq != std::string_view::npos) return 0;
    if (name == "b") kind = Kind::Bold;
    else if (name == "i") kind = Kind::Italic;
    else if (name == "color") kind = Kind::Color;
    else if (name == "size") kind = Kind::Size;
    else return 0;
    const bool needsValue = kind == Kind::Color || kind == Kind::Size;
    // Refuses a colour or size without a value, such as "<color>", and a bold or italic with one,
    // such as "<b=1>".
    if (!closing && needsValue == value.empty()) return 0;
    return end - at + 1;
}

// "&lt;" and "&amp;" as written by Escape; 0 when not an entity.
size_t ReadEntity(std::string_view text, size_t at, char& out) {
    if (text.substr(at, 4) == "&lt;") return out = '<', 4;
    if (text.substr(at, 5) == "&amp;") return out = '&', 5;
    return 0;
}

}  // namespace

std::optional<glm::vec4> RichText::ParseColor(std::string_view v) {
    // The size test keeps a lone quote, which is both front and back, from being stripped.
    if (!v.empty() && v.front() == '"' && v.back() == '"' && v.size() >= 2) v = v.substr(1, v.size() - 2);
    for (const Named& n : kColors)
        if (v == n.name) return n.color;
    if ((v.size() != 7 && v.size() != 9) || v[0] != '#') return std::nullopt;
    float c[4] = {1, 1, 1, 1};
    // Seven characters give three channels and leave alpha at 1; nine also fill alpha. "#ff8000"
    // becomes 1, 128/255 (about 0.5), 0, 1.
    for (size_t i = 0; i * 2 + 1 < v.size(); ++i) {
        int byte = 0;
        const char* first = v.data() + 1 + i * 2;
        const auto [ptr, ec] = std::from_chars(first, first + 2, byte, 16);
        // from_chars stops without an error at a bad second digit, as in "1g", so the end pointer
        // is checked too.
        if (ec != std::errc() || ptr != first + 2) return std::nullopt;
        c[i] = static_cast<float>(byte) / 255.f;
    }
    return glm::vec4(c[0], c[1], c[2], c[3]);
}

std::vector<TextRun> RichText::Parse(std::string_view text) {
    std::vector<TextRun> runs;
    std::vector<Open> stack;
    TextRun current;
    // Emits the text gathered under the current look; empty text adds no run, so "<b></b>" yields
    // nothing.
    auto flush = [&] {
        if (!current.text.empty()) runs.push_back(current);
        current.text.clear();
    };
    for (size_t i = 0; i < text.size();) {
        char literal = 0;
        // Entities are decoded before tags are looked for, and their output is not scanned again,
        // so "&lt;b>" shows as "<b>" and opens nothing.
        if (const size_t n = ReadEntity(text, i, literal)) {
            current.text += literal;
            i += n;
            continue;
        }
        bool closing = false;
        Kind kind{};
        std::string_view value;
        const size_t n = text[i] == '<' ? ReadTag(text, i, closing, kind, value) : 0;
        bool applied = false;
        // Only the innermost open tag can close. In "<b>a<i>b</b>" the "</b>" meets an open
        // italic, so it stays as text and the second run is "b</b>", bold and italic.
        if (n && closing && !stack.empty() && stack.back().kind == kind) {
            flush();
            const std::string keep = std::move(current.text);
            current = stack.back().before;
            current.text = keep;
            stack.pop_back();
            applied = true;
        } else if (n && !closing) {
            // Changes go to a copy, so a bad value leaves the current look untouched while a good
            // one adds to the enclosing look.
            TextRun next = current;
            bool ok = true;
            if (kind == Kind::Bold) next.bold = true;
            else if (kind == Kind::Italic) next.italic = true;
            else if (kind == Kind::Color) {
                const auto c = ParseColor(value);
                ok = c.has_value();
                if (ok) next.color = c;
            } else {
                int size = 0;
                const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), size);
                ok = ec == std::errc() && ptr == value.data() + value.size();
                // A number too large for int is pinned to the limit on its side. Reading value[0]
                // relies on ReadTag having refused an empty size.
                if (ec == std::errc::result_out_of_range) ok = true, size = value[0] == '-' ? kMinSize : kMaxSize;
                if (ok) next.size = std::clamp(size, kMinSize, kMaxSize);
            }
            if (ok) {
                // The flush must come before the switch, so that earlier text keeps the old look.
                flush();
                stack.push_back({kind, current});
                stack.back().before.text.clear();
                current = next;
                // The copy was taken before the flush and still holds the text just emitted, which
                // would otherwise appear twice.
                current.text.clear();
                applied = true;
            }
        }
        if (applied) {
            i += n;
        } else {
            // Advances one byte only, so the rest of a refused tag is scanned again. Multi-byte
            // characters pass through byte by byte.
            current.text += text[i];
            ++i;
        }
    }
    // Emits the last run; tags left open simply last to the end of the text.
    flush();
    return runs;
}

std::string RichText::Plain(std::string_view text) {
    std::string out;
    for (const TextRun& r : Parse(text)) out += r.text;
    return out;
}

std::string RichText::Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // '&' is escaped as well, so a typed "&lt;" becomes "&amp;lt;" and is shown as typed.
        // Escape once only, since a second pass would escape the entities themselves.
        if (c == '<') out += "&lt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

}  // namespace dravik
