// The day clock: its two modes, who runs it, and the colours it applies.
#include "environment/day_night_cycle.h"

#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/render/material.h"
#include "engine/render/render_settings.h"
#include "tests/testing/testing.h"

#include <cmath>

namespace dravik::testing {
namespace {

// A 3-pixel ramp: red, green, blue along x.
TexturePtr Ramp(glm::vec4 a, glm::vec4 b, glm::vec4 c) {
    auto t = std::make_shared<Texture2D>(3, 1);
    t->SetPixel(0, 0, a);
    t->SetPixel(1, 0, b);
    t->SetPixel(2, 0, c);
    return t;
}

class DayNightTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RenderSettings::Reset();
        Application::targetFrameRate = 100;  // 0.01 s frames
    }
    void TearDown() override {
        Application::targetFrameRate = 60;
        EngineTest::TearDown();
    }
    DayNightCycle* Make() {
        GameObject* go = GameObject::Create("Sky");
        auto* cycle = go->AddComponent<DayNightCycle>();
        GameObject* sun = GameObject::Create("Sun");
        cycle->DirectionLight = sun->AddComponent<Light>();
        return cycle;
    }
};

TEST_F(DayNightTest, SteppedClockEasesTowardTargetsAndWraps) {
    DayNightCycle* c = Make();
    Frame::Step();  // Start: timeTemp = now, fade = Timer
    // With the defaults the target moves 0.05 every 0.1 s (ten frames here).
    Frame::Steps(12);
    EXPECT_NEAR(c->fade, 0.05f, 1e-6f);
    EXPECT_GT(c->Timer, 0.f);
    EXPECT_LT(c->Timer, 0.05f);  // eases, never jumps
    float last = c->Timer;
    int wraps = 0, steps = 1;
    for (int i = 0; i < 400 && wraps == 0; ++i) {
        const float before = c->fade;
        Frame::Step();
        if (c->fade != before) ++steps;  // an advance, or the wrap back to 0
        if (c->Timer < last - 0.5f) ++wraps;
        last = c->Timer;
    }
    EXPECT_EQ(wraps, 1);
    EXPECT_EQ(steps, 20);  // the twentieth step passes 1 and starts the day again
    EXPECT_EQ(c->Timer, 0.f);
}

TEST_F(DayNightTest, ContinuousClockAndWhoRunsIt) {
    DayNightCycle* c = Make();
    c->FadeOnTime = false;
    c->TimePerDay = 1.f;
    Frame::Steps(50);
    EXPECT_NEAR(c->Timer, 0.5f, 0.02f);
    c->Freeze = true;
    const float frozen = c->Timer;
    Frame::Steps(20);
    EXPECT_EQ(c->Timer, frozen);
}

TEST_F(DayNightTest, ColoursFollowTheRampsEvenWhenFrozen) {
    DayNightCycle* c = Make();
    c->SkyColors = Ramp({1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1});
    c->AmbientColor = Ramp({0.1f, 0.1f, 0.1f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.9f, 0.9f, 0.9f, 1});
    c->LightColor = Ramp({1, 1, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 1});
    c->LightRotation = true;
    c->Freeze = true;
    c->Timer = 0.5f;
    RenderSettings::skybox = std::make_shared<Material>();
    Frame::Step();
    // Half way along a 3-pixel ramp is the middle pixel's centre.
    EXPECT_NEAR(RenderSettings::fogColor.g, 1.f, 1e-5f);
    EXPECT_NEAR(RenderSettings::skybox->GetColor("_Tint").g, 1.f, 1e-5f);
    EXPECT_NEAR(RenderSettings::ambientLight.r, 0.5f, 1.f / 255.f);  // pixels hold bytes
    EXPECT_NEAR(c->DirectionLight->color.b, 1.f, 1e-5f);
    EXPECT_NEAR(c->DirectionLight->transform()->forward().y, 0.f, 1e-5f);  // half a day: the sun at 180 degrees
    EXPECT_LT(c->DirectionLight->transform()->forward().z, 0.f);
    // A frozen clock colours every frame: a change to the clock shows at once.
    c->Timer = 0.f;
    Frame::Step();
    EXPECT_GT(RenderSettings::fogColor.r, 0.6f);
}

TEST_F(DayNightTest, SettingsThatWouldDivideByZeroIdleTheClock) {
    struct Case {
        float timePerDay, maxFade;
        bool stepped;
    };
    const Case cases[] = {{0.f, 20.f, true}, {-1.f, 20.f, false}, {2.f, 0.f, true}, {NAN, 20.f, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.timePerDay << " " << k.maxFade);
        DayNightCycle* c = Make();
        c->TimePerDay = k.timePerDay;
        c->MaxFade = k.maxFade;
        c->FadeOnTime = k.stepped;
        c->Timer = 0.25f;
        c->SkyColors = Ramp({1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1});
        LogCapture log;
        Frame::Steps(30);
        EXPECT_EQ(c->Timer, 0.25f);
        EXPECT_TRUE(std::isfinite(RenderSettings::fogColor.r));
        EXPECT_EQ(log.Count(LogLevel::Warning), 1) << log.Dump();
        Scene::Destroy(c->gameObject());
    }
}

}  // namespace
}  // namespace dravik::testing
