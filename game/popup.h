// game/popup.h
//
// The message box every failure the player should see goes to: Popup shows
// a text on its PopUpInfo panel; the panel's close button hides it. A text
// meant for the menu scene that a disconnection is about to load waits for
// that scene's own popup.
#pragma once

#include "engine/core/component.h"

#include <string>
#include <string_view>

namespace dravik {

class Text;

class PopUpInfo : public Component {
    DRAVIK_COMPONENT(PopUpInfo, Component)
public:
    Ref<Text> ContentText;

    static void Reflect(Reflector<PopUpInfo>& r);
    void Close();
};

class Popup : public Component {
    DRAVIK_COMPONENT(Popup, Component)
public:
    Ref<PopUpInfo> PopupObject;

    static void Reflect(Reflector<Popup>& r);
    void Start() override;

    void ShowPopup(std::string_view text);
    // What the popup shows now ("" when it is closed or has no panel).
    std::string Shown() const;

    // Shown by the next popup that starts (the scene a disconnection loads).
    static void ShowInNextScene(std::string_view text) { nextSceneText = text; }

private:
    static inline std::string nextSceneText;
};

}  // namespace dravik
