// content/generator/textures.h
//
// The pictures the GUI and the sky use, painted by code: the crosshair, the
// 9-slice button and panel frames of the skin, and the sky colour ramp the
// day-night cycle reads by time of day.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace dravik::content {

struct Rgba {
    float r, g, b, a;
};

// The PNG bytes of w x h pixels, asked for by rows from the top as PNG stores them.
std::string Paint(int w, int h, const std::function<Rgba(int x, int y)>& px);

// File name under content/ and its PNG bytes.
std::vector<std::pair<std::string, std::string>> AllTextures();

}  // namespace dravik::content
