// The order of one frame, as every later layer relies on it.
#include "engine/core/frame.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"
#include "tests/core/probe_components.h"
#include "tests/testing/testing.h"

#include <gmock/gmock.h>

namespace dravik::testing {
namespace {

using ::testing::ElementsAre;

// Destroys its target in its Update of a chosen frame.
class Destroyer : public Component {
    DRAVIK_COMPONENT(Destroyer, Component)
public:
    Ref<GameObject> Target;
    int64_t OnFrame = 2;
    void Update() override {
        if (Time::frameCount() == OnFrame && Target) Scene::Destroy(Target.get());
    }
};
DRAVIK_TYPE(Destroyer)

class FrameTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RegisterProbeTypes();
        Journal().clear();
    }
};

TEST_F(FrameTest, PhasesRunInFrameOrder) {
    auto* rec = GameObject::Create("A")->AddComponent<Recorder>();
    rec->Label = "a";
    rec->StartWaitingRoutines = true;
    GameObject* victim = GameObject::Create("V");
    victim->AddComponent<Recorder>()->Label = "v";
    GameObject::Create("killer")->AddComponent<Destroyer>()->Target = victim;

    const int ids[] = {
        Frame::AddHook(FramePhase::Animation, [] { Journal().push_back("animation"); }),
        Frame::AddHook(FramePhase::Render, [] { Journal().push_back("render"); }),
        Frame::AddHook(FramePhase::Flush, [] { Journal().push_back("flush"); }),
    };

    Frame::Step();  // frame 1: Start; the routines start and wait
    Journal().clear();
    Frame::Step();  // frame 2: the killer destroys V during Update
    for (int id : ids) Frame::RemoveHook(id);

    // V gets no hook after it was destroyed, and goes once the frame's work is done.
    EXPECT_THAT(Journal(), ElementsAre("a.Update", "v.Update", "a.NextFrame", "animation", "a.LateUpdate",
                                       "render", "a.EndOfFrame", "v.OnDisable", "v.OnDestroy", "flush"));
}

TEST_F(FrameTest, LifecycleOfACreatedObject) {
    GameObject* go = GameObject::Create("B");
    go->AddComponent<Recorder>()->Label = "b";
    // Awake and OnEnable run as the component is added (its label was still the default).
    EXPECT_THAT(Journal(), ElementsAre("rec.Awake", "rec.OnEnable"));
    Journal().clear();
    Frame::Step();
    EXPECT_THAT(Journal(), ElementsAre("b.Start", "b.Update", "b.LateUpdate"));
}

// A hook kept private, and one inherited from a base between the class and
// Component, both still run; a class without the hook is never visited.
class PrivateUpdater final : public Component {
    DRAVIK_COMPONENT(PrivateUpdater, Component)
public:
    int updates = 0;

private:
    void Update() override { ++updates; }
};
DRAVIK_TYPE(PrivateUpdater)

class BaseUpdater : public Component {
    DRAVIK_COMPONENT(BaseUpdater, Component)
public:
    int updates = 0;

protected:
    void Update() override { ++updates; }
};
DRAVIK_TYPE(BaseUpdater)

class InheritedUpdater : public BaseUpdater {
    DRAVIK_COMPONENT(InheritedUpdater, BaseUpdater)
};
DRAVIK_TYPE(InheritedUpdater)

TEST_F(FrameTest, OnlyClassesWithAHookAreVisitedForItAndLateStartersStillStart) {
    EXPECT_EQ(PrivateUpdater::StaticType().frameHooks, kUpdateHook);
    EXPECT_EQ(InheritedUpdater::StaticType().frameHooks, kUpdateHook);
    EXPECT_EQ(Transform::StaticType().frameHooks, 0);
    EXPECT_EQ(Recorder::StaticType().frameHooks, kUpdateHook | kLateUpdateHook);

    auto* own = GameObject::Create("own")->AddComponent<PrivateUpdater>();
    GameObject* later = GameObject::Create("later");
    later->SetActive(false);
    auto* inherited = later->AddComponent<InheritedUpdater>();
    later->AddComponent<Recorder>()->Label = "late";
    Frame::Step();
    Frame::Step();
    EXPECT_EQ(own->updates, 2);
    EXPECT_EQ(inherited->updates, 0);

    // Activated frames later, it starts first and then updates like the rest.
    Journal().clear();
    later->SetActive(true);
    Frame::Step();
    EXPECT_EQ(inherited->updates, 1);
    EXPECT_THAT(Journal(), ElementsAre("late.Awake", "late.OnEnable", "late.Start", "late.Update", "late.LateUpdate"));
}

class FixedCounter : public Component {
    DRAVIK_COMPONENT(FixedCounter, Component)
public:
    int steps = 0;
    void FixedUpdate() override { ++steps; }
};
DRAVIK_TYPE(FixedCounter)

TEST_F(FrameTest, FixedStepsFollowScaledTimeAndAreCapped) {
    auto* counter = GameObject::Create("F")->AddComponent<FixedCounter>();
    Time::SetFixedDeltaTime(0.02f);
    Application::targetFrameRate = 50;
    Frame::Steps(50);  // one second of frames: 50 fixed steps
    EXPECT_EQ(counter->steps, 50);

    Time::timeScale = 0.5f;
    counter->steps = 0;
    Frame::Steps(50);
    EXPECT_EQ(counter->steps, 25);

    Time::timeScale = 1.f;
    counter->steps = 0;
    Time::maximumFixedStepsPerFrame = 3;
    Frame::Step(0.3);  // 15 steps due, 3 allowed, the rest dropped
    Frame::Step(0.02);
    EXPECT_EQ(counter->steps, 4);
    Time::maximumFixedStepsPerFrame = 8;
    Application::targetFrameRate = 60;
}

}  // namespace
}  // namespace dravik::testing
