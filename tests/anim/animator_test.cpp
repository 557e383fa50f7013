// Animator and legacy Animation: states reached through parameters, curves
// written to children, and events that fire once per pass.
#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/core/application.h"
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/type_info.h"
#include "tests/testing/testing.h"

namespace dravik::testing {
namespace {

// Counts the events a clip sends.
class EventCounter : public Component {
    DRAVIK_COMPONENT(EventCounter, Component)
public:
    int swings = 0, damage = 0;
    void OnSwing() { ++swings; }
    void DoDamage(int amount) { damage += amount; }
};
// Clip events call methods by name, so the "function" entries in the clips below must match the
// names listed here.
DRAVIK_METHODS(EventCounter, Msg(&EventCounter::OnSwing), Msg(&EventCounter::DoDamage))

class AnimTest : public EngineTest {
protected:
    // Writes three small clips to a temporary content folder and builds a root whose children bear
    // the names the clips' curve paths use. The clips must be on disk before a test loads a
    // controller or looks a clip up.
    void SetUp() override {
        EngineTest::SetUp();
        AnimationSystem::Install();
        Application::SetContentPath(temp.path());
        temp.Write("clips/idle.json", R"({"length": 1, "wrapMode": "Loop"})");
        // One pass lasts 0.5 s, with OnSwing at 0.25 and DoDamage at 0.4. Each pass adds 5 damage,
        // so the totals tell how many passes reached the second event.
        temp.Write("clips/swing.json", R"({"length": 0.5, "wrapMode": "Loop",
            "curves": [{"path": "Arm", "property": "localEulerAngles.x", "keys": [[0, 0], [0.5, -90]]}],
            "events": [{"time": 0.25, "function": "OnSwing"}, {"time": 0.4, "function": "DoDamage", "parameter": 5}]})");
        // Has no wrapMode: the lid rises from 0 to 2 in 0.5 s, and the tests rely on it not
        // looping.
        temp.Write("clips/open.json", R"({"length": 0.5,
            "curves": [{"path": "Lid", "property": "localPosition.y", "keys": [[0, 0], [0.5, 2]]}]})");
        root = GameObject::Create("Zombie");
        GameObject* arm = GameObject::Create("Arm");
        arm->transform()->SetParent(root->transform());
        GameObject* lid = GameObject::Create("Lid");
        lid->transform()->SetParent(root->transform());
        // Sits on the same object as the Animator or Animation, which is where clip events are
        // delivered.
        counter = root->AddComponent<EventCounter>();
    }
    // A failed load marks the test as failed and prints the error, but the animator is still
    // returned and the test goes on.
    Animator* MakeAnimator(const char* controller) {
        auto* a = root->AddComponent<Animator>();
        std::string error;
        EXPECT_TRUE(a->LoadController(Json::parse(controller), "test", error)) << error;
        return a;
    }
    GameObject* root = nullptr;
    EventCounter* counter = nullptr;
};

// Idle leaves for Swing only when the Attack trigger is set and Weapon is 2. Weapon 7 leads to
// Opened from any state. Open starts as true, so Opened holds until a test sets it to false.
// Closing has no clip and no way out except through the any-state rule.
const char* kZombie = R"({
  "parameters": [{"name": "Attack", "type": "trigger"}, {"name": "Weapon", "type": "int"},
                 {"name": "Open", "type": "bool", "default": true}],
  "layers": [{"name": "Base", "defaultState": "Idle",
    "states": [{"name": "Idle", "clip": "idle"}, {"name": "Swing", "clip": "swing"},
               {"name": "Opened", "clip": "open"}, {"name": "Closing"}],
    "transitions": [
      {"from": "Idle", "to": "Swing", "duration": 0.2,
       "conditions": [{"parameter": "Attack", "mode": "If"}, {"parameter": "Weapon", "mode": "Equals", "threshold": 2}]},
      {"from": "Opened", "to": "Closing", "duration": 0, "conditions": [{"parameter": "Open", "mode": "IfNot"}]}],
    "anyState": [{"to": "Opened", "duration": 0, "conditions": [{"parameter": "Weapon", "mode": "Equals", "threshold": 7}]}]
  }]})";

TEST_F(AnimTest, TriggerAndIntReachTheStateThroughACrossFade) {
    Animator* a = MakeAnimator(kZombie);
    Frame::Step();
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    a->SetTrigger("Attack");  // the int is not right yet: the trigger waits
    Frame::Steps(3);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    a->SetInteger("Weapon", 2);
    // Both conditions now hold, so this frame starts the fade. While it runs, the state being left
    // is still reported as the current one.
    Frame::Step();
    EXPECT_TRUE(a->IsInTransition(0));
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    Frame::Steps(12);  // 0.2 s of cross-fade at 60 frames per second
    EXPECT_FALSE(a->IsInTransition(0));
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Swing"));
    EXPECT_FALSE(a->GetBool("Attack"));  // spent by the transition
    EXPECT_LT(root->transform()->Find("Arm")->localEulerAngles().x, 360.f);
}

TEST_F(AnimTest, OpenFalseReachesClosingAndAnyStateWorksFromAnywhere) {
    Animator* a = MakeAnimator(kZombie);
    a->SetInteger("Weapon", 7);
    // The any-state transition has duration 0, so a single frame is enough to arrive, with no fade
    // to wait for.
    Frame::Step();
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Opened"));
    // One second, twice the clip's length, so the lid must hold its last key instead of starting
    // again.
    Frame::Steps(60);
    EXPECT_NEAR(root->transform()->Find("Lid")->localPosition().y, 2.f, 1e-4f);  // clamped at the end
    // Weapon has to leave 7 first, or the any-state condition would still hold and could pull the
    // animator back to Opened.
    a->SetInteger("Weapon", 0);
    a->SetBool("Open", false);
    Frame::Step();
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Closing"));
}

TEST_F(AnimTest, EventsFireOncePerPassEvenWhenALongFrameStepsOverThem) {
    Animator* a = MakeAnimator(kZombie);
    // Play enters the state directly, without parameters or a fade, so clip time starts at 0 and
    // the sums below are exact.
    a->Play("Swing");
    Frame::Step(0.3);  // one frame passes 0.25 and nothing else
    EXPECT_EQ(counter->swings, 1);
    EXPECT_EQ(counter->damage, 0);
    // Clip time goes from 0.3 to 0.45.
    Frame::Step(0.15);  // passes 0.4: damage with its parameter
    EXPECT_EQ(counter->damage, 5);
    // Small steps from 0.45 to 0.55 cross the loop end at 0.5 and stop 0.05 into the second pass,
    // short of both events, so nothing may fire again.
    for (int i = 0; i < 10; ++i) Frame::Step(0.01);
    EXPECT_EQ(counter->swings, 1);
    // Total time is now 0.88, which is 0.38 into the second pass: beyond 0.25 but short of 0.4, so
    // only the swing count moves.
    Frame::Step(0.33);  // over the loop end into the second pass: 0.25 again
    EXPECT_EQ(counter->swings, 2);
    EXPECT_EQ(counter->damage, 5);
    // Total 0.98 is 0.48 into the second pass, beyond 0.4, so damage goes from 5 to 10.
    Frame::Step(0.1);
    EXPECT_EQ(counter->damage, 10);
}

TEST_F(AnimTest, UnknownParametersWarnOnceAndBadControllersAreRefused) {
    Animator* a = MakeAnimator(kZombie);
    LogCapture log;
    // No such parameter exists in the controller. A script may set one every frame, so the warning
    // must not repeat with each call.
    for (int i = 0; i < 3; ++i) a->SetFloat("Sped", 1.f);
    EXPECT_EQ(log.Count(LogLevel::Warning), 1) << log.Dump();
    struct Case {
        const char* json;
        const char* says;
    };
    // Each text is valid JSON, so it is LoadController that refuses it, and the message must point
    // to the faulty place.
    const Case cases[] = {
        {R"({"layers": [{"states": []}]})", "layers[0]: no states"},
        {R"({"layers": [{"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "B"}]}]})", "to: not a state"},
        {R"({"parameters": [{"name": "X", "type": "vector"}], "layers": []})", "parameters[0]"},
        {R"({"layers": [{"states": [{"name": "A"}], "anyState": [{"to": "A", "conditions": [{"parameter": "Q"}]}]}]})",
         "unknown parameter 'Q'"},
        {R"([])", "expected"},
    };
    for (const Case& c : cases) {
        std::string error;
        // Each case gets its own Animator on the same root, so the failed loads must leave the
        // first one in its Idle state.
        Animator* b = root->AddComponent<Animator>();
        EXPECT_FALSE(b->LoadController(Json::parse(c.json), "bad", error)) << c.json;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
}

TEST_F(AnimTest, LegacyAnimationPlaysNamedClipsWithSpeedAndMixing) {
    auto* anim = root->AddComponent<Animation>();
    anim->AddClip(AnimationClip::Find("swing"), "swing");
    anim->AddClip(AnimationClip::Find("open"), "open");
    // An unknown name gives null, so the result needs a check before use unless the clip was
    // surely added.
    EXPECT_EQ((*anim)["nope"], nullptr);
    (*anim)["open"]->speed = 2.f;
    (*anim)["open"]->layer = 1;
    (*anim)["open"]->AddMixingTransform(root->transform()->Find("Lid"));
    ASSERT_TRUE(anim->Play("swing"));
    ASSERT_TRUE(anim->Play("open"));  // another layer: swing keeps playing
    EXPECT_TRUE(anim->IsPlaying("swing"));
    // At speed 2 this is 0.25 s of clip time, half of the 0.5 s rise to 2, so the lid stands at 1.
    Frame::Step(0.125);
    EXPECT_NEAR(root->transform()->Find("Lid")->localPosition().y, 1.f, 1e-4f);  // twice the speed
    // After 0.325 s in all, "open" has run 0.65 s of clip time and is over. "swing" runs at normal
    // speed, so it has passed its 0.25 event once and is still in its first pass.
    Frame::Step(0.2);
    EXPECT_FALSE(anim->IsPlaying("open"));  // Once: stops at its end
    EXPECT_TRUE(anim->IsPlaying("swing"));
    EXPECT_EQ(counter->swings, 1);
}

// Needs no fixture: parsing touches neither the scene nor the content folder.
TEST(AnimationClip, MalformedClipsNameTheField) {
    struct Case {
        const char* json;
        const char* says;
    };
    // The third case has key times going from 1 back to 0.5. The last one shows that a key which
    // is not part of a clip is an error and is not skipped.
    const Case cases[] = {
        {R"({"length": -1})", "length"},
        {R"({"wrapMode": "Sometimes"})", "wrapMode"},
        {R"({"curves": [{"property": "active", "keys": [[1, 0], [0.5, 1]]}]})", "times must not go back"},
        {R"({"curves": [{"property": "active", "keys": [[1]]}]})", "curves[0].keys"},
        {R"({"events": [{"time": 0.1}]})", "events[0]"},
        {R"({"speed": 2})", "speed"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(AnimationClip::Parse(Json::parse(c.json), "clip.json", error)) << c.json;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace dravik::testing
