// content/generator/textures.h
//
// The pictures the GUI and the sky use, painted by code: the crosshair, the
// 9-slice button and panel frames of the skin, and the sky colour ramp the
// day-night cycle reads by time of day.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace dravik::content {

// File name under content/ and its PNG bytes.
std::vector<std::pair<std::string, std::string>> AllTextures();

}  // namespace dravik::content
