/*
 * Moves a camera round a target and draws the screen texts with a button that quits. The Reflect
 * methods bind field names to members, and registration makes both types known; main does that
 * before it loads a scene.
 */
#include "apps/dravik/presentation.h"

#include "engine/core/application.h"
#include "engine/core/fields.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"
#include "engine/render/screen.h"
#include "engine/ui/gui.h"

#include <cmath>

namespace dravik {

DRAVIK_TYPE(OrbitCamera)
DRAVIK_TYPE(PresentationHud)

void OrbitCamera::Reflect(Reflector<OrbitCamera>& r) {
    r.Field("DegreesPerSecond", &OrbitCamera::DegreesPerSecond).Field("Radius", &OrbitCamera::Radius);
    r.Field("Height", &OrbitCamera::Height).Field("Target", &OrbitCamera::Target);
}

void OrbitCamera::Update() {
    // The angle comes from the clock and is not summed per frame, so the path is the same at any
    // frame rate. At 6 degrees per second it starts at 200, reaches 260 after 10 s and closes a
    // turn in 60 s.
    const float a = glm::radians(200.f + DegreesPerSecond * Time::time());
    transform()->SetPosition(Target + glm::vec3(std::sin(a) * Radius, Height, std::cos(a) * Radius));
    transform()->LookAt(Target);
}

void PresentationHud::Reflect(Reflector<PresentationHud>& r) {
    r.Field("Title", &PresentationHud::Title).Field("Caption", &PresentationHud::Caption);
}

void PresentationHud::OnGUI() {
    const GUISkin& skin = GUI::CurrentSkin();
    const float w = static_cast<float>(Screen::width());
    GUI::Label({0, 16, w, 40}, Title, skin.FindStyle("title"));
    GUI::Box({16, 70, 330, 64}, "");
    GUI::Label({24, 76, 320, 56}, Caption);
    // 136 is the button's width of 120 plus a margin of 16 at the right edge.
    if (GUI::Button({w - 136, 16, 120, 36}, "Quit")) Application::Quit();
}

void RegisterPresentationTypes() {
    Types::Register<OrbitCamera>();
    Types::Register<PresentationHud>();
}

}  // namespace dravik
