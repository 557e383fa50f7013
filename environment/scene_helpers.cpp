#include "environment/scene_helpers.h"

#include "engine/core/fields.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"
#include "engine/input/input.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "engine/render/screen.h"
#include "engine/ui/gui.h"

#include <algorithm>
#include <cmath>

namespace dravik {

// ---- MovementSwitch ----

void MovementSwitch::Reflect(Reflector<MovementSwitch>& r) {
    r.Field("motor", &MovementSwitch::motor);
    r.Field("speedOn", &MovementSwitch::speedOn);
}

void MovementSwitch::Toggle() {
    // The flag flips even without a motor, so a motor assigned later gets its values at the next
    // toggle.
    speedOn = !speedOn;
    if (!motor) return;
    const float speed = speedOn ? 15.f : 4.f;
    motor->movement.maxForwardSpeed = speed;
    motor->movement.maxBackwardsSpeed = speed;
    motor->movement.maxSidewaysSpeed = speed;
    motor->jumping.baseHeight = speedOn ? 1.5f : 0.5f;
}

void MovementSwitch::Update() {
    if (Input::GetKeyDown(KeyCode::R)) Toggle();
}

// ---- DestroyTest ----

void DestroyTest::Reflect(Reflector<DestroyTest>& r) {
    r.Field("duration", &DestroyTest::duration);
    r.Field("temp", &DestroyTest::temp);
}

void DestroyTest::Start() {
    // Replaces whatever value temp was given through Reflect.
    temp = Time::time();
    Scene::DontDestroyOnLoad(gameObject());
}

void DestroyTest::Update() {
    if (gone || Time::time() < temp + duration) return;
    gone = true;
    auto* view = gameObject()->GetComponent<NetworkView>();
    if (view && Network::isNetworked()) {
        Network::RemoveRPCs(view->viewID);
        Network::Destroy(gameObject());
    } else {
        Scene::Destroy(gameObject());
    }
}

// ---- FrameRateDisplay ----

// Wall time, not game time: a paused game (time scale 0) still draws frames,
// and its rate is what the counter is for.
void FrameRateDisplay::Update() { deltaTime += (Time::unscaledDeltaTime() - deltaTime) * 0.1f; }

std::string FrameRateDisplay::Text() const {
    // Written as a negated comparison so that NaN is caught along with zero and negative times.
    if (!(deltaTime > 0.f) || !std::isfinite(deltaTime)) return "";
    // Whole frames, half away from zero, as "0." formats them.
    return Format("{} fps", static_cast<long>(std::lround(1.0 / deltaTime)));
}

Rect FrameRateDisplay::Area() {
    const float h = static_cast<float>(Screen::height()) * 2.f / 100.f;
    // Room for "9999 fps" and the box's margin, so the box keeps its size as
    // the figure changes. Top right: a networked game's status line holds
    // the top left.
    const float w = h * 5.f + 8.f;
    return {static_cast<float>(Screen::width()) - w, 0.f, w, h + 6.f};
}

void FrameRateDisplay::OnGUI() {
    const std::string text = Text();
    if (text.empty()) {
        if (!warned) Log::Info("FrameRate: smoothed frame time is {}; no rate shown", deltaTime);
        warned = true;
        return;
    }
    warned = false;
    const Rect area = Area();
    // Light text on a dark backing reads on the noon sky and at night alike.
    GUIStyle style;
    style.fontSize = std::max(1, static_cast<int>(area.height - 6.f));
    style.normal.textColor = {1.f, 1.f, 1.f, 1.f};
    style.normal.backgroundColor = {0.f, 0.f, 0.f, 0.6f};
    style.padding = {4, 4, 3, 3};
    style.alignment = TextAnchor::MiddleLeft;
    style.richText = false;
    GUI::Box(area, text, &style);
}

// ---- FadeLight ----

void FadeLight::Reflect(Reflector<FadeLight>& r) {
    r.Field("lightToDim", &FadeLight::lightToDim);
    r.Field("maxTime", &FadeLight::maxTime);
}

void FadeLight::Awake() {
    mStartTime = Time::time();
    mEndTime = mStartTime + maxTime;
}

void FadeLight::Update() {
    if (!lightToDim) return;
    // Stops a zero, negative or NaN maxTime before the division below.
    if (!(maxTime > 0.f)) {
        if (!warned) Log::Warning("FadeLight: maxTime {} on '{}' leaves nothing to fade over", maxTime, name());
        warned = true;
        return;
    }
    // Both differences are negative, so t is the share of time left: 10 seconds into a 30 second
    // fade it is -20 / -30, about 0.67, and the intensity about 2.67. The clamp holds it at 0
    // afterwards.
    const float t = std::clamp((Time::time() - mEndTime) / (mStartTime - mEndTime), 0.f, 1.f);
    lightToDim->intensity = 4.f * t;
}

DRAVIK_TYPE(MovementSwitch)
DRAVIK_TYPE(DestroyTest)
DRAVIK_TYPE(FrameRateDisplay)
DRAVIK_TYPE(FadeLight)

}  // namespace dravik
