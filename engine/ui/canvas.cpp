/*
 * Turns the tree of UI components into a flat, back-to-front list of textured quads, rebuilt for
 * each overlay draw. CanvasRenderer::Build sorts the canvases and Walk descends each one depth
 * first, letting every enabled Graphic append its quads and noting a record of it. Layout is
 * worked out with y up from the bottom left; Walk converts each rectangle with ToTopLeft, so the
 * Build methods of the graphics work with y down. Rectangles are not cached: ScreenRect climbs
 * through the parents on each call, so a moved parent shows at once.
 */
#include "engine/ui/canvas.h"

#include "engine/core/fields.h"
#include "engine/core/scene.h"
#include "engine/core/type_info.h"
#include "engine/render/render_fields.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/selectables.h"

#include <algorithm>
#include <cmath>

DRAVIK_ENUM_NAMES(dravik::ImageType, "Simple", "Sliced");

namespace dravik {

DRAVIK_TYPE(RectTransform)
DRAVIK_TYPE(Canvas)
DRAVIK_TYPE(CanvasGroup)
DRAVIK_TYPE(Graphic)
DRAVIK_TYPE(Image)
DRAVIK_TYPE(RawImage)
DRAVIK_TYPE(Text)
DRAVIK_TYPE(HorizontalLayoutGroup)
DRAVIK_TYPE(VerticalLayoutGroup)

void RectTransform::Reflect(Reflector<RectTransform>& r) {
    r.Field("anchorMin", &RectTransform::anchorMin).Field("anchorMax", &RectTransform::anchorMax);
    r.Field("anchoredPosition", &RectTransform::anchoredPosition).Field("sizeDelta", &RectTransform::sizeDelta);
    r.Field("pivot", &RectTransform::pivot);
}
void Canvas::Reflect(Reflector<Canvas>& r) { r.Field("sortingOrder", &Canvas::sortingOrder); }
void CanvasGroup::Reflect(Reflector<CanvasGroup>& r) {
    r.Field("alpha", &CanvasGroup::alpha).Field("interactable", &CanvasGroup::interactable);
    r.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
}
void Graphic::Reflect(Reflector<Graphic>& r) { r.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget); }
void Image::Reflect(Reflector<Image>& r) {
    r.Field("sprite", &Image::sprite).Field("type", &Image::type).Field("border", &Image::border);
}
void RawImage::Reflect(Reflector<RawImage>& r) { r.Field("texture", &RawImage::texture).Field("uvRect", &RawImage::uvRect); }
void Text::Reflect(Reflector<Text>& r) {
    r.Field("text", &Text::text).Field("fontSize", &Text::fontSize).Field("bold", &Text::bold);
    r.Field("alignment", &Text::alignment).Field("richText", &Text::richText).Field("wordWrap", &Text::wordWrap);
}
void HorizontalLayoutGroup::Reflect(Reflector<HorizontalLayoutGroup>& r) {
    r.Field("spacing", &HorizontalLayoutGroup::spacing).Field("padding", &HorizontalLayoutGroup::padding);
}

// The top edge becomes the new y: on a screen 1080 high, y 100 with height 50 becomes 1080 - 150 =
// 930.
Rect ToTopLeft(Rect r) { return {r.x, static_cast<float>(Screen::height()) - r.yMax(), r.width, r.height}; }

Rect RectTransform::ParentRect() const {
    const Transform* p = transform()->parent();
    // An object with a Canvas ignores its parent and gets the screen, as does a child whose direct
    // parent has no RectTransform.
    if (p && !gameObject()->GetComponent<Canvas>())
        if (auto* pr = p->gameObject()->GetComponent<RectTransform>()) return pr->ScreenRect();
    return {0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

Rect RectTransform::ScreenRect() const {
    // A canvas fills the screen whatever its own anchors and size say.
    if (gameObject()->GetComponent<Canvas>()) return ParentRect();
    const Rect p = ParentRect();
    // Along x in a parent 800 wide at 0, anchors 0 and 1 with sizeDelta -20, pivot 0.5 and no
    // offset give a width of 780, a pivot point at 400 and a left edge at 10. With equal anchors
    // the span is zero and sizeDelta is the size itself.
    const glm::vec2 lo = p.position() + anchorMin * p.size(), hi = p.position() + anchorMax * p.size();
    const glm::vec2 size = (hi - lo) + sizeDelta;
    const glm::vec2 at = lo + (hi - lo) * pivot + anchoredPosition;
    return {at.x - size.x * pivot.x, at.y - size.y * pivot.y, size.x, size.y};
}

RectTransform* Graphic::rectTransform() const { return gameObject()->GetComponent<RectTransform>(); }

// Starts at the object itself, so its own groups count too. Alphas multiply: two nested groups at
// 0.5 give 0.25. One enabled group with a flag off is enough to clear that flag for everything
// below it.
float GroupAlpha(const GameObject* go, bool* blocks, bool* interactable) {
    float alpha = 1.f;
    if (blocks) *blocks = true;
    if (interactable) *interactable = true;
    for (const Transform* t = go->transform(); t; t = t->parent())
        for (CanvasGroup* g : t->gameObject()->GetComponents<CanvasGroup>()) {
            if (!g->enabled()) continue;
            // A NaN would pass through clamp and spoil the whole product, so a non-finite alpha
            // counts as 1.
            alpha *= std::clamp(std::isfinite(g->alpha) ? g->alpha : 1.f, 0.f, 1.f);
            if (blocks && !g->blocksRaycasts) *blocks = false;
            if (interactable && !g->interactable) *interactable = false;
        }
    return alpha;
}

void Image::Build(std::vector<UiQuad>& out, Rect r, Rect clip, float alpha) const {
    const glm::vec4 c{glm::vec3(color), color.a * alpha};
    // Slicing needs the sprite's pixel size, so without a sprite even a sliced image is one plain
    // quad.
    if (!sprite || type == ImageType::Simple) {
        out.push_back({r, {0, 0, 1, 1}, c, sprite.get(), clip, 0});
        return;
    }
    const float tw = static_cast<float>(sprite->width()), th = static_cast<float>(sprite->height());
    const float l = border.x, b = border.y, rr = border.z, t = border.w;
    // Borders keep their pixel size and the middle stretches. A sprite 64 wide with side borders
    // of 16, drawn 200 wide at x 0, is cut at 0, 16, 184, 200 and sampled at 0, 0.25, 0.75, 1. The
    // y cuts run down from the top, so the top border comes first.
    const float xs[4] = {r.x, r.x + l, r.xMax() - rr, r.xMax()}, ys[4] = {r.y, r.y + t, r.yMax() - b, r.yMax()};
    // v runs the other way, 1 at the top edge and 0 at the bottom, which is why the cells below
    // pass vs[j + 1] as the lower value.
    const float us[4] = {0, l / tw, 1 - rr / tw, 1}, vs[4] = {1, 1 - t / th, b / th, 0};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const Rect cell{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
            // A border of 0, or a rectangle narrower than its two borders, leaves cells with no or
            // negative size; these are dropped.
            if (cell.width > 0 && cell.height > 0) out.push_back({cell, {us[i], vs[j + 1], us[i + 1], vs[j]}, c, sprite.get(), clip, 0});
        }
}

void RawImage::Build(std::vector<UiQuad>& out, Rect r, Rect clip, float alpha) const {
    // Width and height become a far corner: 0.25, 0, 0.5, 1 turns into 0.25, 0, 0.75, 1.
    const glm::vec4 uv{uvRect.x, uvRect.y, uvRect.x + uvRect.z, uvRect.y + uvRect.w};
    out.push_back({r, uv, {glm::vec3(color), color.a * alpha}, texture.get(), clip, 0});
}

std::string Text::PlainText() const { return richText ? RichText::Plain(text) : text; }

void Text::Build(std::vector<UiQuad>& out, Rect r, Rect clip, float alpha) const {
    TextSettings s;
    s.fontSize = fontSize, s.bold = bold, s.richText = richText, s.wordWrap = wordWrap;
    s.width = r.width, s.alignment = alignment;
    const TextLayout& layout = TextLayouter::Layout(text, s);
    // Relies on the anchors being numbered in threes from the top row: 0-2 top, 3-5 middle, 6-8
    // bottom.
    const int row = static_cast<int>(alignment) / 3;
    const float dy = row == 0 ? 0.f : row == 1 ? std::floor((r.height - layout.size.y) * 0.5f) : r.height - layout.size.y;
    // The origin is snapped to whole pixels, so a fractional rectangle does not shift the glyphs
    // by part of a pixel.
    const glm::vec2 o{std::floor(r.x), std::floor(r.y + dy)};
    for (const LaidGlyph& g : layout.glyphs) {
        // A glyph's own colour replaces the component's, alpha included, but the group alpha still
        // fades it.
        const glm::vec4 c = g.ownColor ? g.color : color;
        out.push_back({{o.x + g.rect.x, o.y + g.rect.y, g.rect.width, g.rect.height}, g.uv, {glm::vec3(c), c.a * alpha},
                       g.atlas, clip, g.shear});
    }
}

void HorizontalLayoutGroup::Arrange() {
    auto* own = gameObject()->GetComponent<RectTransform>();
    if (!own) return;
    // The pen is the distance from the group's top or left edge to the next child. In a column
    // with top padding 10 and spacing 5, children 20 and 30 high land at y -10 and -35.
    float pen = vertical() ? padding.z : padding.x;
    for (Transform* child : transform()->children()) {
        auto* rt = child->gameObject()->GetComponent<RectTransform>();
        // Inactive children take no space, so the ones after them close up.
        if (!rt || !child->gameObject()->activeSelf()) continue;
        // Anchored at the top left of the group, so rows run down and columns run right.
        rt->anchorMin = rt->anchorMax = {0.f, 1.f};
        rt->pivot = {0.f, 1.f};
        if (vertical()) {
            // Negative because y points up and the anchor is the group's top edge.
            rt->anchoredPosition = {padding.x, -pen};
            pen += rt->sizeDelta.y + spacing;
        } else {
            rt->anchoredPosition = {pen, -padding.z};
            pen += rt->sizeDelta.x + spacing;
        }
    }
}

namespace {

// The clip is passed by value, so narrowing it affects this object's descendants and not its
// siblings.
void Walk(GameObject* go, Rect clip, std::vector<UiQuad>& out, std::vector<CanvasRecord>& records) {
    if (!go->activeInHierarchy()) return;
    auto* rt = go->GetComponent<RectTransform>();
    const Rect screen = rt ? ToTopLeft(rt->ScreenRect()) : clip;
    const float alpha = GroupAlpha(go);
    for (Graphic* g : go->GetComponents<Graphic>()) {
        // Without a RectTransform there is no rectangle to draw in, but the children are still
        // visited.
        if (!g->enabled() || !rt) continue;
        g->Build(out, screen, clip, alpha);
        const auto* text = dynamic_cast<const Text*>(g);
        // Holds the graphic's own colour, before group alpha is applied.
        records.push_back({g, screen, clip, text ? text->PlainText() : "", g->color, Ref<Graphic>(g)});
    }
    // Narrowed after this object's own graphics are built, so a scroll area's background is cut
    // only by the clips above it.
    if (auto* scroll = go->GetComponent<ScrollRect>(); scroll && scroll->enabled() && rt) clip = clip.Intersect(screen);
    for (Transform* child : go->transform()->children()) Walk(child->gameObject(), clip, out, records);
}

}  // namespace

void CanvasRenderer::Build(std::vector<UiQuad>& out) {
    records.clear();
    std::vector<Canvas*> canvases = Scene::FindObjectsOfType<Canvas>();
    // Stable, so canvases with equal sortingOrder keep the order in which they were found.
    std::stable_sort(canvases.begin(), canvases.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    const Rect screen{0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    for (Canvas* c : canvases)
        if (c->enabled()) Walk(c->gameObject(), screen, out, records);
}

void CanvasRenderer::Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    RenderSystem::AddOverlay(10, [](RenderBackend& b) {
        // Static, so the buffer keeps its capacity from one frame to the next.
        static std::vector<UiQuad> quads;
        quads.clear();
        Build(quads);
        b.DrawUi(quads);
    });
}

}  // namespace dravik
