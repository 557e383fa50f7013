/*
 * Collects what the immediate-mode GUI and the canvas renderer recorded as drawn, and turns it
 * into one JSON text. That text is compared with the one from the previous call, and the file is
 * replaced only when they differ.
 */
#include "apps/dravik/gui_dump.h"

#include "engine/core/file.h"
#include "engine/core/game_object.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/gui.h"

#include <vector>

namespace dravik {

void GuiDump::WriteIfChanged(const std::string& path) {
    // One text for the whole process, whatever path is passed, so callers should keep to a single
    // path.
    static std::string last;
    // One control per line, so a shell script can pick a button with grep.
    std::string text = "{\"screen\": [" + std::to_string(Screen::width()) + ", " + std::to_string(Screen::height()) +
                       "],\n \"controls\": [\n";
    std::vector<Json> lines;
    for (const GuiRecord& r : GUI::Records())
        lines.push_back({{"kind", r.kind}, {"text", r.text}, {"depth", r.depth}, {"rect", {r.rect.x, r.rect.y, r.rect.width, r.rect.height}}});
    for (const CanvasRecord& r : CanvasRenderer::Records())
        lines.push_back({{"kind", "Canvas"}, {"text", r.text}, {"object", r.graphic->gameObject()->name},
                         {"rect", {r.rect.x, r.rect.y, r.rect.width, r.rect.height}}});
    // JSON allows no comma after the last element; with no controls the loop adds nothing and the
    // array stays empty.
    for (size_t i = 0; i < lines.size(); ++i) text += "  " + lines[i].dump() + (i + 1 < lines.size() ? ",\n" : "\n");
    text += " ]}\n";
    if (text == last) return;
    // Remembered before the write, so a failing path is logged once per change and not at each
    // call.
    last = text;
    std::string error;
    if (!File::WriteAtomic(path, text, &error)) Log::Error("UI: cannot write {}: {}", path, error);
}

}  // namespace dravik
