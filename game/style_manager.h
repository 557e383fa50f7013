// game/style_manager.h
//
// The GUI skins of the game, by index, for the immediate-mode screens. Skin
// 0 is the one every caller uses.
#pragma once

#include "engine/core/component.h"
#include "engine/ui/gui_skin.h"

#include <vector>

namespace dravik {

class StyleManager : public Component {
    DRAVIK_COMPONENT(StyleManager, Component)
public:
    std::vector<GUISkin> Skins;

    // A negative index reads as 0; past the end gives none.
    const GUISkin* GetSkin(int i) const;
};

}  // namespace dravik
