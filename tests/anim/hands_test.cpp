// The first-person hands model with its own controller, driven the way the
// building player drives it: "shoot_type" 3 and the "shoot" trigger play the
// swing, whose hit moment reaches the hands' scripts once per swing.
#include "building/building_types.h"
#include "building/event_hands.h"
#include "engine/anim/anim_types.h"
#include "engine/anim/animator.h"
#include "engine/core/application.h"
#include "engine/core/core_types.h"
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"
#include "engine/render/render_types.h"
#include "tests/testing/testing.h"

#include <vector>

namespace dravik::testing {
namespace {

// Notes when each "OnSwing" arrives, beside EventHands on the hands.
class SwingClock : public Component {
    DRAVIK_COMPONENT(SwingClock, Component)
public:
    std::vector<double> at;
    void OnSwing() { at.push_back(Time::time()); }
};
DRAVIK_METHODS(SwingClock, Msg(&SwingClock::OnSwing))

class HandsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Application::SetContentPath(ContentDir());
        RegisterCoreTypes();
        RegisterRenderTypes();
        RegisterAnimTypes();
        RegisterBuildingTypes();
        AnimationSystem::Install();
        const GameObject* model = Templates::Find("models/fps_hands");
        ASSERT_NE(model, nullptr);
        hands = Instantiate(model);
        animator = hands->GetComponent<Animator>();
        ASSERT_NE(animator, nullptr);
        clock = hands->AddComponent<SwingClock>();
        Frame::Step();
    }

    // What CharControl does to start a block swing.
    void Swing() {
        animator->SetInteger("shoot_type", 3);
        animator->SetTrigger("shoot");
    }

    GameObject* hands = nullptr;
    Animator* animator = nullptr;
    SwingClock* clock = nullptr;
};

TEST_F(HandsTest, ATriggerSwingsOnceWithOneOnSwingAtTheHitMoment) {
    EXPECT_NE(hands->GetComponent<EventHands>(), nullptr);
    const glm::quat rest = hands->transform()->Find("RightHand")->localRotation();
    const double start = Time::time();
    Swing();
    for (int i = 0; i < 12; ++i) Frame::Step();  // 0.2 s at 60 frames per second
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Swing"));
    EXPECT_NE(hands->transform()->Find("RightHand")->localRotation(), rest);
    for (int i = 0; i < 60; ++i) Frame::Step();
    ASSERT_EQ(clock->at.size(), 1u);
    // The clip's hit moment is 0.2 s in; the state is entered on the frame after the trigger.
    EXPECT_GE(clock->at[0] - start, 0.2);
    EXPECT_LE(clock->at[0] - start, 0.2 + 2.5 / 60);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
}

// A held press starts the next swing right after the hit moment: that
// trigger waits for the running swing to end, and the next swing hits too.
TEST_F(HandsTest, ATriggerDuringASwingGivesTheNextSwingItsOwnHit) {
    Swing();
    for (int i = 0; i < 120 && clock->at.empty(); ++i) Frame::Step();
    ASSERT_EQ(clock->at.size(), 1u);
    animator->SetInteger("shoot_type", 0);  // what OnSwing does, then the next frame's hold
    Frame::Step();
    Swing();
    for (int i = 0; i < 120; ++i) Frame::Step();
    ASSERT_EQ(clock->at.size(), 2u);
    EXPECT_NEAR(clock->at[1] - clock->at[0], 0.5, 2.5 / 60);  // one whole swing apart
}

TEST_F(HandsTest, AShootOfAnotherKindDoesNotSwing) {
    animator->SetInteger("shoot_type", 1);
    animator->SetTrigger("shoot");
    for (int i = 0; i < 60; ++i) Frame::Step();
    EXPECT_TRUE(clock->at.empty());
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
}

}  // namespace
}  // namespace dravik::testing
