// Ambient motion and the housekeeping scripts.
#include "environment/ambient_motion.h"
#include "environment/mouse_looking.h"
#include "environment/particle_manager.h"
#include "environment/scene_helpers.h"

#include "engine/core/frame.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/ui/gui.h"
#include "tests/testing/testing.h"

namespace dravik::testing {
namespace {

using EnvironmentTest = EngineTest;

// The first Toggle switches to the sprint values (speed 15, jump height 1.5) and the second to the
// walking ones (4 and 0.5). The checks read the motor, not just the flag, because the switch must
// write its values through to the motor it was given.
TEST_F(EnvironmentTest, MovementSwitchTogglesSprintAndWalk) {
    GameObject* go = GameObject::Create("player");
    auto* sw = go->AddComponent<MovementSwitch>();
    sw->motor = go->AddComponent<WalkingMotor>();
    sw->Toggle();
    EXPECT_TRUE(sw->speedOn);
    EXPECT_EQ(sw->motor->movement.maxForwardSpeed, 15.f);
    EXPECT_EQ(sw->motor->movement.maxSidewaysSpeed, 15.f);
    EXPECT_EQ(sw->motor->jumping.baseHeight, 1.5f);
    sw->Toggle();
    EXPECT_EQ(sw->motor->movement.maxBackwardsSpeed, 4.f);
    EXPECT_EQ(sw->motor->jumping.baseHeight, 0.5f);
}

TEST_F(EnvironmentTest, FrameRateShowsWholeFramesAndNothingWithoutAFrameTime) {
    struct Case {
        float smoothed;
        const char* text;
    };
    // 1 / 0.0201 is about 49.75, so an answer of 50 proves rounding rather than truncation. Zero
    // and negative times must give empty text instead of a division result.
    const Case cases[] = {{1.f / 60.f, "60 fps"}, {0.0201f, "50 fps"}, {0.f, ""}, {-1.f, ""}};
    auto* fps = GameObject::Create("fps")->AddComponent<FrameRateDisplay>();
    for (const auto& c : cases) {
        // The field is set directly and no frame runs before Text() reads it, so smoothing cannot
        // blur the input.
        fps->deltaTime = c.smoothed;
        EXPECT_EQ(fps->Text(), c.text) << c.smoothed;
    }
}

// The palette pauses the game with a time scale of 0; the frames go on.
TEST_F(EnvironmentTest, FrameRateCountsWallFramesWhetherTheGameRunsOrIsPaused) {
    RenderSystem::Install();
    GUI::Install();
    auto* fps = GameObject::Create("fps")->AddComponent<FrameRateDisplay>();
    // At 50 frames a second each wall frame lasts 0.02 s. A display fed by scaled time would show
    // 200 fps at scale 0.25 and nothing at scale 0.
    Application::targetFrameRate = 50;
    for (float scale : {1.f, 0.f, 0.25f}) {
        SCOPED_TRACE(scale);
        Time::timeScale = scale;
        Frame::Steps(200);  // the smoothing settles on the frame time
        EXPECT_EQ(fps->Text(), "50 fps");
        const GuiRecord* drawn = nullptr;
        for (const GuiRecord& r : GUI::Records())
            if (r.text == "50 fps") drawn = &r;
        ASSERT_NE(drawn, nullptr);
        EXPECT_EQ(drawn->kind, "Box") << "drawn on a backing, so it reads on sky and night alike";
        EXPECT_GT(drawn->color.r + drawn->color.g + drawn->color.b, 2.5f) << "light text on the dark backing";
        EXPECT_EQ(drawn->rect.y, 0.f);
        EXPECT_EQ(drawn->rect.xMax(), static_cast<float>(Screen::width())) << "top right";
    }
    // Both settings are static and outlive this test's objects, so they are put back here.
    Time::timeScale = 1.f;
    Application::targetFrameRate = 60;
}

TEST_F(EnvironmentTest, FadeLightDimsFromFourToNothing) {
    GameObject* go = GameObject::Create("torch");
    auto* light = go->AddComponent<Light>();
    auto* fade = go->AddComponent<FadeLight>();
    fade->lightToDim = light;
    fade->maxTime = 1.f;
    // The end is set by hand to agree with maxTime, giving a fade of exactly one second from
    // mStartTime.
    fade->mEndTime = fade->mStartTime + 1.f;
    Application::targetFrameRate = 10;
    Frame::Step();
    // One frame is 0.1 s, so a tenth of the fade is gone: 4 * 0.9 = 3.6. Five frames leave half,
    // and fifteen run past the end, where the intensity must stop at exactly 0 and not go
    // negative.
    EXPECT_NEAR(light->intensity, 3.6f, 1e-4f);
    Frame::Steps(4);
    EXPECT_NEAR(light->intensity, 2.f, 1e-4f);
    Frame::Steps(10);
    EXPECT_EQ(light->intensity, 0.f);
    Application::targetFrameRate = 60;
}

TEST_F(EnvironmentTest, DestroyTestRemovesItselfOfflineAfterItsTime) {
    // A Ref tests false once its object is destroyed, which a raw pointer could not show.
    Ref<GameObject> go = GameObject::Create("temporary");
    go->AddComponent<DestroyTest>()->duration = 1.f;
    Application::targetFrameRate = 10;
    // Nine frames make 0.9 s, just short of the duration; three more reach 1.2 s, with room for
    // the frame that does the removal.
    Frame::Steps(9);
    EXPECT_TRUE(go);
    Frame::Steps(3);
    EXPECT_FALSE(go);
    Application::targetFrameRate = 60;
}

TEST_F(EnvironmentTest, PropsTurnAndSlide) {
    GameObject* tornado = GameObject::Create("tornado");
    tornado->transform()->SetPosition({10, 0, 0});
    auto* t = tornado->AddComponent<RotateTornado>();
    t->speed = 90.f;
    // The pivot sits 50 above the object, so the later check on y shows that only the horizontal
    // offset turns.
    t->pivot = {0, 50, 0};
    Application::targetFrameRate = 10;
    Frame::Steps(10);  // one second: a quarter turn about the pivot's vertical
    const glm::vec3 p = tornado->transform()->position();
    EXPECT_NEAR(p.x, 0.f, 1e-3f);
    EXPECT_NEAR(p.z, -10.f, 1e-3f);  // +x turns toward -z about +y in our world
    EXPECT_NEAR(p.y, 0.f, 1e-4f);

    struct Case {
        float t, expected;
    };
    // The value climbs to 14 and then falls back, repeating every 28: 20 gives 28 - 20 = 8.
    for (const Case c : {Case{0.f, 0.f}, Case{3.f, 3.f}, Case{14.f, 14.f}, Case{20.f, 8.f}, Case{28.f, 0.f}})
        EXPECT_NEAR(PingPong(c.t, 14.f), c.expected, 1e-5f) << c.t;
    Application::targetFrameRate = 60;
}

TEST_F(EnvironmentTest, ClampAngleFoldsOnceThenClamps) {
    struct Case {
        float angle, min, max, expected;
    };
    // -400 gains one turn and becomes -40, and 400 loses one and becomes 40. 100 is within a turn,
    // so it is only clamped to 60.
    const Case cases[] = {{-400, -360, 360, -40}, {400, -360, 360, 40}, {100, -60, 60, 60}, {-70, -60, 60, -60},
                          {30, -60, 60, 30}};
    for (const auto& c : cases) EXPECT_EQ(MouseLooking::ClampAngle(c.angle, c.min, c.max), c.expected) << c.angle;
}

}  // namespace
}  // namespace dravik::testing

namespace dravik::testing {
namespace {

TEST_F(EnvironmentTest, ParticleViewerShowsOneChildAtATimeAndWraps) {
    GameObject* viewer = GameObject::Create("viewer");
    for (const char* n : {"smoke", "fire", "sparks"}) GameObject::Create(n)->transform()->SetParent(viewer->transform());
    auto* pm = viewer->AddComponent<ParticleManager>();
    pm->pText = GameObject::Create("label")->AddComponent<Text>();
    Frame::Step();
    // Joins the names of all active children, so equality with a single name also proves the
    // others are hidden.
    auto shown = [&] {
        std::string out;
        for (Transform* c : viewer->transform()->children())
            if (c->gameObject()->activeSelf()) out += c->name();
        return out;
    };
    EXPECT_EQ(shown(), "smoke");
    EXPECT_EQ(pm->pText->text, "smoke");
    viewer->SendMessage("GoBackward");  // wraps to the last
    EXPECT_EQ(shown(), "sparks");
    // From sparks, the last child, the first step wraps to smoke and the second reaches fire.
    pm->GoForward();
    pm->GoForward();
    EXPECT_EQ(shown(), "fire");
    EXPECT_EQ(pm->pText->text, "fire");

    // Without children the buttons do nothing.
    auto* empty = GameObject::Create("empty")->AddComponent<ParticleManager>();
    // Capture starts before the frame and the call, so the message is caught whichever of them
    // writes it.
    LogCapture log;
    Frame::Step();
    empty->GoForward();
    EXPECT_TRUE(log.ContainsPart("has no child effects")) << log.Dump();
}

}  // namespace
}  // namespace dravik::testing
