#include "apps/dravik/gui_dump.h"

#include "engine/core/file.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/render/screen.h"
#include "engine/ui/gui.h"

namespace dravik {

void GuiDump::WriteIfChanged(const std::string& path) {
    static std::string last;
    // One control per line, so a shell script can pick a button with grep.
    std::string text = "{\"screen\": [" + std::to_string(Screen::width()) + ", " + std::to_string(Screen::height()) +
                       "],\n \"controls\": [\n";
    const auto& records = GUI::Records();
    for (size_t i = 0; i < records.size(); ++i) {
        const GuiRecord& r = records[i];
        const Json control{{"kind", r.kind}, {"text", r.text}, {"depth", r.depth},
                           {"rect", {r.rect.x, r.rect.y, r.rect.width, r.rect.height}}};
        text += "  " + control.dump() + (i + 1 < records.size() ? ",\n" : "\n");
    }
    text += " ]}\n";
    if (text == last) return;
    last = text;
    std::string error;
    if (!File::WriteAtomic(path, text, &error)) Log::Error("UI: cannot write {}: {}", path, error);
}

}  // namespace dravik
