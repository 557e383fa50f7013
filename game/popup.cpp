/*
 * Shows a message on a panel and hides it again. A text left by ShowInNextScene sits in a static
 * string, which outlives the scene change, until the next Popup to start takes it in Start.
 */
#include "game/popup.h"

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/type_info.h"
#include "engine/ui/canvas.h"

namespace dravik {

DRAVIK_METHODS(PopUpInfo, Msg(&PopUpInfo::Close));
DRAVIK_TYPE(Popup)

void PopUpInfo::Reflect(Reflector<PopUpInfo>& r) { r.Field("ContentText", &PopUpInfo::ContentText); }

void PopUpInfo::Close() { gameObject()->SetActive(false); }

void Popup::Reflect(Reflector<Popup>& r) { r.Field("PopupObject", &Popup::PopupObject); }

void Popup::Start() {
    if (nextSceneText.empty()) return;
    ShowPopup(nextSceneText);
    // Cleared so that popups starting later do not repeat the message.
    nextSceneText.clear();
}

void Popup::ShowPopup(std::string_view text) {
    if (!PopupObject) return;
    PopupObject->gameObject()->SetActive(true);
    // Texts often carry a peer's words: shown as they are, never as markup.
    if (PopupObject->ContentText) {
        PopupObject->ContentText->richText = false;
        PopupObject->ContentText->text = std::string(text);
    }
}

std::string Popup::Shown() const {
    // The text stays in the panel after Close, so the active flag decides whether it counts as
    // shown.
    if (!PopupObject || !PopupObject->gameObject()->activeSelf() || !PopupObject->ContentText) return {};
    return PopupObject->ContentText->text;
}

}  // namespace dravik
