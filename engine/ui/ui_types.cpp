/*
 * Hands the type registry the concrete UI components, one call each; their shared base Selectable
 * has no entry. A new component needs its own call here to be included.
 */
#include "engine/ui/ui_types.h"

#include "engine/core/type_info.h"
#include "engine/ui/canvas.h"
#include "engine/ui/selectables.h"

namespace dravik {
void RegisterUiTypes() {
    Types::Register<RectTransform>();
    Types::Register<Canvas>();
    Types::Register<CanvasGroup>();
    Types::Register<Image>();
    Types::Register<RawImage>();
    Types::Register<Text>();
    Types::Register<HorizontalLayoutGroup>();
    Types::Register<VerticalLayoutGroup>();
    Types::Register<Button>();
    Types::Register<Toggle>();
    Types::Register<Slider>();
    Types::Register<InputField>();
    Types::Register<ScrollRect>();
}
}  // namespace dravik
