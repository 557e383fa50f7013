#include "building/debugger.h"

#include "building/char_control.h"
#include "building/save_notice.h"
#include "engine/core/time.h"
#include "engine/core/fields.h"
#include "engine/core/type_info.h"
#include "engine/input/input.h"
#include "engine/render/light.h"
#include "engine/render/screen.h"
#include "engine/ui/gui.h"
#include "world/engine.h"

namespace dravik {

DRAVIK_TYPE(Debugger)

namespace {

void Toggle(Light* light) {
    if (light) light->SetEnabled(!light->enabled());
}

Light* LightOn(const Ref<GameObject>& holder) {
    return holder && !holder->IsDestroyPending() ? holder->GetComponent<Light>() : nullptr;
}

constexpr float kLineHeight = 20.f;
constexpr float kBoxWidth = 200.f;

}  // namespace

void Debugger::Reflect(Reflector<Debugger>& r) {
    r.Field("Flashlight", &Debugger::Flashlight);
    r.Field("Torch", &Debugger::Torch);
    r.Field("saveTimer", &Debugger::saveTimer);
    r.Field("ShowGUI", &Debugger::ShowGUI);
}

void Debugger::Update() {
    // The autosave keeps its count.
    if (Input::GetKeyDown(KeyCode::V)) SaveNotice::SaveNowAndTell();
    if (Input::GetKeyDown(KeyCode::F)) {
        // The scene's own player, with the flashlight the scene names, gives
        // way to a character from a template when the game is played from the
        // menu; that one switches its own lamp, which every peer then shows.
        if (Light* lamp = LightOn(Flashlight))
            Toggle(lamp);
        else if (const CharControl* control = CharControl::charControlScript.get())
            control->gameObject()->SendMessage("ToggleFlash");
    }
    if (Input::GetKeyDown(KeyCode::T)) Toggle(LightOn(Torch));
    if (saveTimer >= 0.f) {
        saveTimer -= Time::deltaTime();
    } else {
        saveTimer = kAutosaveSeconds;
        Engine::SaveWorld();
    }
}

void Debugger::OnGUI() {
    if (!ShowGUI) return;
    const float top = static_cast<float>(Screen::height()) - 200.f;
    const auto& skin = GUI::CurrentSkin();
    // Seven lines give 20 * 7 + 10 = 150 pixels, so the box ends 50 above the bottom of the
    // screen.
    const float height = kLineHeight * static_cast<float>(kHelpLines.size()) + 10.f;
    GUI::Box(Rect{20.f, top, kBoxWidth, height}, "", &skin.box);
    for (size_t i = 0; i < kHelpLines.size(); ++i)
        GUI::Label(Rect{25.f, top + 5.f + kLineHeight * static_cast<float>(i), kBoxWidth - 10.f, kLineHeight},
                   kHelpLines[i]);
}

}  // namespace dravik
