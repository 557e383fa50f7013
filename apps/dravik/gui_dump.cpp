#include "apps/dravik/gui_dump.h"

#include "engine/core/file.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/render/screen.h"
#include "engine/ui/gui.h"

namespace dravik {

void GuiDump::WriteIfChanged(const std::string& path) {
    static std::string last;
    Json controls = Json::array();
    for (const GuiRecord& r : GUI::Records())
        controls.push_back({{"kind", r.kind}, {"text", r.text}, {"depth", r.depth},
                            {"rect", {r.rect.x, r.rect.y, r.rect.width, r.rect.height}}});
    const std::string text = Json{{"screen", {Screen::width(), Screen::height()}}, {"controls", controls}}.dump(1) + "\n";
    if (text == last) return;
    last = text;
    std::string error;
    if (!File::WriteAtomic(path, text, &error)) Log::Error("UI: cannot write {}: {}", path, error);
}

}  // namespace dravik
