// apps/dravik/gui_dump.h
//
// Writes what the GUI drew as JSON for tools outside the game (the window
// smoke test clicks a button where this file says it is). Rectangles are
// window pixels from the top left, as xdotool counts them.
#pragma once

#include <string>

namespace dravik {

class GuiDump {
public:
    // Rewrites the file when the drawn controls changed since the last write.
    static void WriteIfChanged(const std::string& path);
};

}  // namespace dravik
