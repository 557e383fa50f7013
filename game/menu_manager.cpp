/*
 * Runs the menu's small effects and buttons, and a full-screen fade. Each frame may start a short
 * flash, and the buttons load level 1 or open pages outside the game. The fade keeps a current and
 * a target alpha: Fade sets both, Update moves one towards the other and OnGUI draws the result.
 */
#include "game/menu_manager.h"

#include "engine/ads/advertising.h"
#include "engine/core/application.h"
#include "engine/core/fields.h"
#include "engine/core/level.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"
#include "engine/render/render_fields.h"
#include "engine/render/screen.h"
#include "engine/ui/gui.h"

#include <algorithm>

namespace dravik {

DRAVIK_METHODS(MenuManager,
    Msg(&MenuManager::NewGame),
    Msg(&MenuManager::LoadingGame),
    Msg(&MenuManager::Facebook),
    Msg(&MenuManager::Twitter),
    Msg(&MenuManager::Vk),
    Msg(&MenuManager::MoreApps));
DRAVIK_TYPE(FadeComponent)

void MenuManager::Reflect(Reflector<MenuManager>& r) {
    r.Field("Flash", &MenuManager::Flash);
    r.Field("facebook", &MenuManager::facebook);
    r.Field("twitter", &MenuManager::twitter);
    r.Field("vk", &MenuManager::vk);
}

void MenuManager::Update() { StartRoutine(FlashOnce()); }

// Started every frame, with a chance of 1 in 300 to go on: at 60 frames a second that is a flash
// about every 5 seconds, and more often at higher rates.
Routine MenuManager::FlashOnce() {
    if (Random::Range(0.f, 300.f) >= 1.f || !Flash) co_return;
    Flash->SetActive(true);
    co_await WaitSeconds{0.15f};
    // The object may have been destroyed during the wait.
    if (Flash) Flash->SetActive(false);
}

void MenuManager::NewGame() { Level::Load(1); }
void MenuManager::LoadingGame() { Level::Load(1); }

bool MenuManager::OpenLink(const std::string& url) { return !url.empty() && Application::OpenURL(url); }

void MenuManager::MoreApps() { Advertising::ShowMoreApps("HomeScreen"); }

void FadeComponent::Reflect(Reflector<FadeComponent>& r) {
    r.Field("BG", &FadeComponent::BG);
    r.Field("LoadingBG", &FadeComponent::LoadingBG);
    r.Field("Alpha", &FadeComponent::Alpha);
    r.Field("Delay", &FadeComponent::Delay);
}

void FadeComponent::Fade(float start, float end, float delay) {
    Alpha = start;
    alphaTarget = end;
    Delay = delay;
}

// Covers a share of the remaining gap: with Delay 0.5 and a 0.02 s frame, 1% of it. The cap at 1
// keeps a long frame from overshooting the target.
void FadeComponent::Update() { Alpha += (alphaTarget - Alpha) * std::min(1.f, Delay * Time::deltaTime()); }

void FadeComponent::OnGUI() {
    if (!BG) return;
    const int depth = GUI::depth;
    const glm::vec4 color = GUI::color;
    GUI::depth = 1;
    const Rect screen{0.f, 0.f, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    if (Alpha > 0.01f) {
        GUI::color = glm::vec4(1.f, 1.f, 1.f, Alpha);
        GUI::DrawTexture(screen, BG);
    }
    // Restored before the loading picture, which would otherwise be drawn with the fade's alpha.
    GUI::color = color;
    if (Level::isLoadingLevel() && LoadingBG) GUI::DrawTexture(screen, LoadingBG);
    GUI::depth = depth;
}

}  // namespace dravik
