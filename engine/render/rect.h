// engine/render/rect.h
//
// An axis-aligned rectangle in pixels. Which way y runs depends on who holds
// it: the immediate-mode GUI measures from the top left, sprites and the
// canvas from the bottom left.
#pragma once

#include <glm/vec2.hpp>

#include <algorithm>

namespace dravik {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    glm::vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    glm::vec2 position() const { return {x, y}; }
    glm::vec2 size() const { return {width, height}; }
    bool Contains(glm::vec2 p) const { return p.x >= x && p.x < xMax() && p.y >= y && p.y < yMax(); }
    bool Overlaps(const Rect& o) const { return x < o.xMax() && o.x < xMax() && y < o.yMax() && o.y < yMax(); }
    // The common part; an empty rectangle when they do not meet.
    Rect Intersect(const Rect& o) const {
        const float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        const float x1 = std::min(xMax(), o.xMax()), y1 = std::min(yMax(), o.yMax());
        return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
    }
    bool operator==(const Rect&) const = default;
};

}  // namespace dravik
