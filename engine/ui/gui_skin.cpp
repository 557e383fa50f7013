/*
 * Turns GUI styles into text layout settings and sizes, and builds the skins that hold them.
 * CalcSize and CalcHeight both go through Text, so measuring uses the font, markup and padding
 * settings Text derives from the style. A loaded skin starts as a fresh BuiltIn copy that the
 * file's entries are read into, so a style the file leaves out keeps its built-in look. Default
 * loads once and hands the same object to every later caller, falling back to BuiltIn when the
 * file is bad.
 */
#include "engine/ui/gui_skin.h"

#include "engine/core/application.h"
#include "engine/core/fields.h"
#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/core/scene_loader.h"
#include "engine/render/render_fields.h"
#include "engine/ui/font.h"

DRAVIK_ENUM_NAMES(dravik::FontStyle, "Normal", "Bold", "Italic", "BoldAndItalic");

namespace dravik {

void RectOffset::Reflect(Reflector<RectOffset, RectOffset>& r) {
    r.Field("left", &RectOffset::left).Field("right", &RectOffset::right);
    r.Field("top", &RectOffset::top).Field("bottom", &RectOffset::bottom);
}

void GUIStyleState::Reflect(Reflector<GUIStyleState, GUIStyleState>& r) {
    r.Field("background", &GUIStyleState::background).Field("backgroundColor", &GUIStyleState::backgroundColor);
    r.Field("textColor", &GUIStyleState::textColor);
}

void GUIStyle::Reflect(Reflector<GUIStyle, GUIStyle>& r) {
    r.Field("name", &GUIStyle::name).Field("normal", &GUIStyle::normal).Field("hover", &GUIStyle::hover);
    r.Field("active", &GUIStyle::active).Field("focused", &GUIStyle::focused);
    r.Field("border", &GUIStyle::border).Field("padding", &GUIStyle::padding);
    r.Field("fontSize", &GUIStyle::fontSize).Field("fontStyle", &GUIStyle::fontStyle);
    r.Field("alignment", &GUIStyle::alignment).Field("wordWrap", &GUIStyle::wordWrap);
    r.Field("clipping", &GUIStyle::clipping).Field("richText", &GUIStyle::richText);
}

TextSettings GUIStyle::Text(float width) const {
    TextSettings s;
    s.fontSize = fontSize;
    s.bold = fontStyle == FontStyle::Bold || fontStyle == FontStyle::BoldAndItalic;
    s.italic = fontStyle == FontStyle::Italic || fontStyle == FontStyle::BoldAndItalic;
    s.richText = richText;
    s.wordWrap = wordWrap;
    // The given width is the outer one, so the side padding comes off first: 100 with the built-in
    // button's 6 + 6 leaves 88 for text. A control narrower than its padding gets 0 rather than a
    // negative width.
    s.width = std::max(0.f, width - static_cast<float>(padding.left + padding.right));
    s.alignment = alignment;
    return s;
}

glm::vec2 GUIStyle::CalcSize(std::string_view text) const {
    TextSettings s = Text(0);
    // Wrapping is off because the width passed is 0; the result is the size of the text on its own
    // lines, with no limit on their length.
    s.wordWrap = false;
    const glm::vec2 size = TextLayouter::Layout(text, s).size;
    return size + glm::vec2(padding.left + padding.right, padding.top + padding.bottom);
}

// The width includes padding, as in Text, and wrapping follows the style, so a wrapped label grows
// taller as it gets narrower.
float GUIStyle::CalcHeight(std::string_view text, float width) const {
    return TextLayouter::Layout(text, Text(width)).size.y + static_cast<float>(padding.top + padding.bottom);
}

const GUIStyle* GUISkin::FindStyle(std::string_view n) const {
    const std::pair<const char*, const GUIStyle*> builtIn[] = {{"box", &box},       {"button", &button},
                                                               {"label", &label},   {"textfield", &textField},
                                                               {"window", &window}, {"toggle", &toggle}};
    // Built-in names are tried first, so a custom style called "button" is never returned. Among
    // customs with equal names the first wins. The pointer refers into this skin and goes stale if
    // customStyles reallocates.
    for (const auto& [key, style] : builtIn)
        if (n == key) return style;
    for (const GUIStyle& s : customStyles)
        if (s.name == n) return &s;
    return nullptr;
}

std::shared_ptr<GUISkin> GUISkin::BuiltIn() {
    auto skin = std::make_shared<GUISkin>();
    const glm::vec4 light{0.92f, 0.92f, 0.92f, 1.f}, panel{0.1f, 0.1f, 0.12f, 0.8f};
    skin->label.name = "label";
    skin->label.normal.textColor = light;
    skin->label.wordWrap = true;
    skin->box.name = "box";
    skin->box.normal = {nullptr, panel, light};
    skin->box.alignment = TextAnchor::UpperCenter;
    skin->box.padding = {4, 4, 4, 4};
    skin->button.name = "button";
    skin->button.normal = {nullptr, {0.25f, 0.27f, 0.3f, 0.95f}, light};
    skin->button.hover = {nullptr, {0.35f, 0.38f, 0.42f, 0.95f}, {1, 1, 1, 1}};
    skin->button.active = {nullptr, {0.15f, 0.16f, 0.18f, 0.95f}, {1, 1, 1, 1}};
    skin->button.alignment = TextAnchor::MiddleCenter;
    skin->button.padding = {6, 6, 3, 3};
    skin->textField.name = "textfield";
    skin->textField.normal = {nullptr, {0.05f, 0.05f, 0.06f, 0.9f}, light};
    skin->textField.focused = {nullptr, {0.08f, 0.08f, 0.1f, 1.f}, {1, 1, 1, 1}};
    // An unset state has a transparent fill and black text, so hover copies normal to keep the
    // field's look.
    skin->textField.hover = skin->textField.normal;
    skin->textField.alignment = TextAnchor::MiddleLeft;
    skin->textField.padding = {4, 4, 2, 2};
    skin->textField.richText = false;
    // Copies must come after the source style is complete: window inherits the fill, text colour
    // and alignment of box, then replaces its name and padding. The padding order is left, right,
    // top, bottom, so 22 is the top.
    skin->window = skin->box;
    skin->window.name = "window";
    skin->window.padding = {8, 8, 22, 8};
    skin->toggle = skin->label;
    skin->toggle.name = "toggle";
    skin->toggle.padding = {18, 0, 0, 0};
    return skin;
}

std::shared_ptr<GUISkin> GUISkin::Load(const std::string& path, std::string& error) {
    Json doc;
    if (!SceneLoader::ReadJsonFile(path, doc, error)) return nullptr;
    if (!doc.is_object()) return error = path + ": expected an object", nullptr;
    auto skin = BuiltIn();
    LoadContext ctx;
    ctx.file = path;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        std::string inner;
        bool ok = true;
        if (it.key() == "customStyles") {
            // This key is handled before the style lookup because its value is a list, not one
            // style.
            ok = FieldTraits<std::vector<GUIStyle>>::Read(*it, skin->customStyles, ctx, inner);
        } else if (GUIStyle* style = const_cast<GUIStyle*>(skin->FindStyle(it.key())); style && it.key() != "customStyles") {
            // The cast is valid since the skin was created non-const here. FindStyle also searches
            // the customs read so far, so a key may name one of those.
            ok = FieldTraits<GUIStyle>::Read(*it, *style, ctx, inner);
            // Set after reading, so the key overrides a "name" given inside the object.
            style->name = it.key();
        } else {
            return error = path + ": unknown style '" + it.key() + "'", nullptr;
        }
        // A failure at any entry drops the half-filled skin, so callers get a whole skin or null.
        if (!ok) return error = path + ": " + it.key() + inner, nullptr;
    }
    return skin;
}

GUISkin& GUISkin::Default() {
    // Runs on the first call only, so the content path must be set by then. The result is kept,
    // fallback included, and a bad file is logged once.
    static const std::shared_ptr<GUISkin> skin = [] {
        std::string error;
        auto s = Load(File::Join(Application::contentPath(), "skins/default.json"), error);
        if (!s) {
            Log::Error("UI: {}; using the built-in skin", error);
            s = BuiltIn();
        }
        return s;
    }();
    return *skin;
}

}  // namespace dravik
