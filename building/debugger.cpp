/*
 * Polls its three keys and a countdown in Update, while OnGUI only draws. The two light keys share
 * ToggleLight, which flips the light's own enabled state and does nothing when the holder is unset
 * or carries no Light.
 */
#include "building/debugger.h"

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

void ToggleLight(const Ref<GameObject>& holder) {
    if (!holder) return;
    if (auto* light = holder->GetComponent<Light>()) light->SetEnabled(!light->enabled());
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
    // A failed write is logged by the storage; the autosave keeps its count.
    if (Input::GetKeyDown(KeyCode::V)) Engine::SaveWorldInstant();
    if (Input::GetKeyDown(KeyCode::F)) ToggleLight(Flashlight);
    if (Input::GetKeyDown(KeyCode::T)) ToggleLight(Torch);
    // The frame that takes the timer below zero does not save; the next one does, and refills it
    // to 60 seconds. A timer loaded as negative therefore saves on the first Update.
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
