// engine/ui/gui_skin.h
//
// GUIStyle: how one kind of immediate-mode control looks in each state
// (9-slice background or a flat fill, text colour), with font size,
// alignment, wrapping, clipping and the rich-text flag. GUISkin: the set a
// GUI uses, read from content/skins/*.json.
#pragma once

#include "engine/core/reflection.h"
#include "engine/render/texture.h"
#include "engine/ui/text_layout.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <memory>
#include <string>
#include <vector>

namespace dravik {

struct RectOffset {
    int left = 0, right = 0, top = 0, bottom = 0;
    static void Reflect(Reflector<RectOffset, RectOffset>& r);
};

struct GUIStyleState {
    TexturePtr background;                // 9-sliced by the style's border
    glm::vec4 backgroundColor{0.f};       // a flat fill when there is no texture
    glm::vec4 textColor{0.f, 0.f, 0.f, 1.f};
    static void Reflect(Reflector<GUIStyleState, GUIStyleState>& r);
};

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

class GUIStyle {
public:
    std::string name;
    GUIStyleState normal, hover, active, focused;
    RectOffset border, padding;
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wordWrap = false;
    bool clipping = true;  // text outside the rectangle is cut
    bool richText = true;

    TextSettings Text(float width) const;
    // The size the text needs inside this style (padding included).
    glm::vec2 CalcSize(std::string_view text) const;
    float CalcHeight(std::string_view text, float width) const;

    static void Reflect(Reflector<GUIStyle, GUIStyle>& r);
};

class GUISkin {
public:
    GUIStyle box, button, label, textField, window, toggle;
    std::vector<GUIStyle> customStyles;

    // A style by name: the built-in ones by their names ("button"), then customs.
    const GUIStyle* FindStyle(std::string_view name) const;

    // The skin of a file; null (and `error` names file and field) when bad.
    static std::shared_ptr<GUISkin> Load(const std::string& path, std::string& error);
    // content/skins/default.json, or the built-in look when that is bad.
    static GUISkin& Default();
    static std::shared_ptr<GUISkin> BuiltIn();
};

}  // namespace dravik
