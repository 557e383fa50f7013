// game/menu_manager.h
//
// The menu scene's canvas extras: a decorative flash now and then, the
// first level for a new game, the maker's pages in the browser (http and
// https only; an empty address does nothing) and the advertiser's page of
// further apps. FadeComponent draws a full-screen fade and the loading
// picture over everything.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/render/texture.h"

#include <string>

namespace dravik {

class MenuManager : public Component {
    DRAVIK_COMPONENT(MenuManager, Component)
public:
    Ref<GameObject> Flash;
    std::string facebook;
    std::string twitter;
    std::string vk;

    static void Reflect(Reflector<MenuManager>& r);
    void Update() override;
    void NewGame();
    void LoadingGame();
    void Facebook() { OpenLink(facebook); }
    void Twitter() { OpenLink(twitter); }
    void Vk() { OpenLink(vk); }
    void MoreApps();
    // False for an empty address or one that is not http or https.
    static bool OpenLink(const std::string& url);

private:
    Routine FlashOnce();
};

class FadeComponent : public Component {
    DRAVIK_COMPONENT(FadeComponent, Component)
public:
    TexturePtr BG;
    TexturePtr LoadingBG;
    float Alpha = 0.f;
    float alphaTarget = 0.f;
    float Delay = 0.5f;  // blend speed factor, per second

    static void Reflect(Reflector<FadeComponent>& r);
    void Start() override { alphaTarget = Alpha; }
    void Update() override;
    void OnGUI() override;
    void Fade(float start, float end, float delay);
    void Fade(float start, float end) { Fade(start, end, 1.f); }
};

}  // namespace dravik
