// engine/ui/canvas.h
//
// The canvas UI: screen-space panels built from RectTransforms (anchors in
// the parent's rectangle, pixels from the bottom left, y up, so rows at
// negative anchored y run down a list), graphics drawn in hierarchy order
// (later siblings in front), CanvasGroups that fade or block a subtree, and
// layout groups that place their children in a row or a column.
#pragma once

#include "engine/core/component.h"
#include "engine/render/rect.h"
#include "engine/render/render_backend.h"
#include "engine/render/texture.h"
#include "engine/ui/text_layout.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <string>
#include <vector>

namespace dravik {

class RectTransform final : public Component {
    DRAVIK_COMPONENT(RectTransform, Component)
public:
    glm::vec2 anchorMin{0.5f}, anchorMax{0.5f};
    glm::vec2 anchoredPosition{0.f};  // pivot from the anchors' reference point, pixels
    glm::vec2 sizeDelta{100.f, 100.f};
    glm::vec2 pivot{0.5f};

    // Screen pixels from the bottom left.
    Rect ScreenRect() const;
    // The parent's rectangle (the screen for a canvas root).
    Rect ParentRect() const;
    static void Reflect(Reflector<RectTransform>& r);
};

class Canvas final : public Component {
    DRAVIK_COMPONENT(Canvas, Component)
public:
    int sortingOrder = 0;  // higher draws in front
    static void Reflect(Reflector<Canvas>& r);
};

class CanvasGroup final : public Component {
    DRAVIK_COMPONENT(CanvasGroup, Component)
public:
    float alpha = 1.f;
    bool interactable = true;
    bool blocksRaycasts = true;
    static void Reflect(Reflector<CanvasGroup>& r);
};

// What a canvas draws: one rectangle of colour, picture or text.
class Graphic : public Component {
    DRAVIK_COMPONENT(Graphic, Component)
public:
    glm::vec4 color{1.f};
    bool raycastTarget = true;
    RectTransform* rectTransform() const;
    virtual void Build(std::vector<UiQuad>& out, Rect screenTopLeft, Rect clip, float alpha) const = 0;
    static void Reflect(Reflector<Graphic>& r);
};

enum class ImageType { Simple, Sliced };

class Image final : public Graphic {
    DRAVIK_COMPONENT(Image, Graphic)
public:
    TexturePtr sprite;
    ImageType type = ImageType::Simple;
    glm::vec4 border{0.f};  // sliced: left, bottom, right, top in texture pixels
    void Build(std::vector<UiQuad>& out, Rect r, Rect clip, float alpha) const override;
    static void Reflect(Reflector<Image>& r);
};

class RawImage final : public Graphic {
    DRAVIK_COMPONENT(RawImage, Graphic)
public:
    TexturePtr texture;
    glm::vec4 uvRect{0, 0, 1, 1};  // x, y, width, height
    void Build(std::vector<UiQuad>& out, Rect r, Rect clip, float alpha) const override;
    static void Reflect(Reflector<RawImage>& r);
};

class Text final : public Graphic {
    DRAVIK_COMPONENT(Text, Graphic)
public:
    std::string text;
    int fontSize = 14;
    bool bold = false;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = false;  // markup is shown literally unless turned on
    bool wordWrap = true;
    Text() { raycastTarget = false; }
    std::string PlainText() const;
    void Build(std::vector<UiQuad>& out, Rect r, Rect clip, float alpha) const override;
    static void Reflect(Reflector<Text>& r);
};

// Places the children with a RectTransform in a row (horizontal) or a column
// (vertical, top down), keeping each child's size.
class HorizontalLayoutGroup : public Component {
    DRAVIK_COMPONENT(HorizontalLayoutGroup, Component)
public:
    float spacing = 0;
    glm::vec4 padding{0.f};  // left, right, top, bottom
    void LateUpdate() override { Arrange(); }
    virtual bool vertical() const { return false; }
    void Arrange();
    static void Reflect(Reflector<HorizontalLayoutGroup>& r);
};

class VerticalLayoutGroup final : public HorizontalLayoutGroup {
    DRAVIK_COMPONENT(VerticalLayoutGroup, HorizontalLayoutGroup)
public:
    bool vertical() const override { return true; }
};

// One drawn canvas element, as a test reads it.
struct CanvasRecord {
    const Graphic* graphic;
    Rect rect;  // screen pixels from the top left, like the GUI's records
    Rect clip;
    std::string text;  // plain text of a Text
    glm::vec4 color;
    // Records stay until the next draw, and a level load can destroy their
    // graphics before it: whoever reads them in a later frame asks this first.
    Ref<Graphic> alive;
};

class CanvasRenderer {
public:
    static void Install();  // the canvas overlay, once (before the GUI)
    // Every drawn graphic of the last frame, back to front.
    static const std::vector<CanvasRecord>& Records() { return records; }
    // Builds the frame's quads and records (the overlay calls it).
    static void Build(std::vector<UiQuad>& out);

private:
    static inline std::vector<CanvasRecord> records;
};

// Screen rectangle (bottom left) to the top-left convention of UiQuad.
Rect ToTopLeft(Rect bottomLeft);
// Alpha of every CanvasGroup above; false when one blocks raycasts.
float GroupAlpha(const GameObject* go, bool* blocks = nullptr, bool* interactable = nullptr);

}  // namespace dravik
