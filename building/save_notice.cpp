/*
 * Saves on request and shows the outcome through a single component, created at the first Show and
 * reused while it lives. Show stores the text and the start time, Showing decides whether the time
 * is up, and OnGUI draws accordingly. An expired notice stays in the scene and merely draws
 * nothing.
 */
#include "building/save_notice.h"

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"
#include "engine/render/screen.h"
#include "engine/ui/gui.h"
#include "world/engine.h"

namespace dravik {

DRAVIK_TYPE(SaveNotice)

void SaveNotice::SaveNowAndTell() {
    const bool saved = Engine::SaveWorldInstant();  // a failed write is logged by the storage
    if (Engine::SaveVoxelData) Show(saved ? kSaved : kFailed);
}

void SaveNotice::Show(std::string_view text) {
    if (!current) current = GameObject::Create("Save notice")->AddComponent<SaveNotice>();
    current->text = std::string(text);
    current->shownAt = Time::unscaledTime();
}

// The view points into the living notice's text, so it must not be kept past the next Show or the
// notice's destruction.
std::string_view SaveNotice::Showing() {
    if (!current || Time::unscaledTime() - current->shownAt >= kSeconds) return {};
    return current->text;
}

void SaveNotice::OnDestroy() {
    if (current.get() == this) current = nullptr;
}

void SaveNotice::OnGUI() {
    if (current.get() != this || Showing().empty()) return;
    // GUI::depth is shared by all drawing code, so the earlier value is put back afterwards.
    const int saved = GUI::depth;
    GUI::depth = 10;  // in front of the game's own screens, behind an advert
    const float w = static_cast<float>(Screen::width());
    GUIStyle style = GUI::CurrentSkin().box;
    style.alignment = TextAnchor::MiddleCenter;
    style.fontSize = 18;
    GUI::Box({w / 2.f - 110.f, 48.f, 220.f, 36.f}, text, &style);
    GUI::depth = saved;
}

}  // namespace dravik
