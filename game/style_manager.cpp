/*
 * Looks up a skin by index, giving a pointer that changes to Skins can invalidate.
 */
#include "game/style_manager.h"

#include "engine/core/type_info.h"

namespace dravik {

DRAVIK_TYPE(StyleManager)

const GUISkin* StyleManager::GetSkin(int i) const {
    if (i < 0) i = 0;
    return static_cast<size_t>(i) < Skins.size() ? &Skins[static_cast<size_t>(i)] : nullptr;
}

}  // namespace dravik
