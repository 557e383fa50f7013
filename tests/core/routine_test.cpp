// Routines: waits, nesting, and stopping with their owner.
#include "engine/core/frame.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"
#include "tests/testing/testing.h"

namespace dravik::testing {
namespace {

// Each routine writes to the log around its waits, so the log shows how far it got. The routines
// use members through the worker, so none may resume once the worker is gone.
class Worker : public Component {
    DRAVIK_COMPONENT(Worker, Component)
public:
    std::vector<std::string> log;
    bool flag = false;

    Routine Seconds(float s) {
        log.push_back("begin");
        co_await WaitSeconds{s};
        log.push_back("done at " + std::to_string(Time::frameCount()));
    }
    Routine Forever() {
        for (;;) {
            co_await NextFrame{};
            log.push_back("tick");
        }
    }
    Routine Inner() {
        log.push_back("inner start");
        co_await NextFrame{};
        log.push_back("inner end");
    }
    Routine Outer() {
        log.push_back("outer start");
        // Suspends this routine until the inner one has finished, not just until its first wait.
        co_await Inner();
        log.push_back("outer end");
    }
    Routine Until() {
        // The condition reads the member afresh at each check, so a test can release the routine
        // by setting the flag.
        co_await WaitUntil{[this] { return flag; }};
        log.push_back("flag seen");
    }
    Routine SelfDestruct() {
        co_await NextFrame{};
        // Destruction waits for the end of the frame, so the line after it can still use the log.
        // The second wait is never resumed.
        Scene::Destroy(gameObject());
        log.push_back("still running this step");
        co_await NextFrame{};
        log.push_back("never");
    }
};
DRAVIK_TYPE(Worker)

using RoutineTest = EngineTest;

TEST_F(RoutineTest, WaitSecondsCountsScaledTime) {
    Application::targetFrameRate = 10;  // 0.1 s frames
    auto* w = GameObject::Create("w")->AddComponent<Worker>();
    Time::timeScale = 0.5f;             // 0.05 s of game time a frame
    w->StartRoutine(w->Seconds(1.f));
    EXPECT_EQ(w->log, (std::vector<std::string>{"begin"}));  // runs to its first wait at once
    Frame::Steps(19);
    EXPECT_EQ(w->log.size(), 1u);
    Frame::Steps(2);
    ASSERT_EQ(w->log.size(), 2u);
    // 19 frames give 0.95 s, which is too early, and the 20th completes the second. The logged
    // frame number pins the exact frame although 21 were run.
    EXPECT_EQ(w->log[1], "done at 20");  // 20 frames of 0.05 s
    Application::targetFrameRate = 60;
}

TEST_F(RoutineTest, ARoutineStopsWithItsComponent) {
    struct Case {
        const char* how;
        void (*stop)(Worker*);
    };
    const Case cases[] = {
        {"destroy the component", [](Worker* w) { Scene::Destroy(w); }},
        {"destroy the object", [](Worker* w) { Scene::Destroy(w->gameObject()); }},
        {"disable the component", [](Worker* w) { w->SetEnabled(false); }},
        {"deactivate the object", [](Worker* w) { w->gameObject()->SetActive(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        auto* w = GameObject::Create("w")->AddComponent<Worker>();
        // Tells whether the worker outlived its case. After the two destroy cases the raw pointer
        // must not be used.
        const Ref<Worker> alive = w;
        w->StartRoutine(w->Forever());
        Frame::Steps(3);
        // The start only reaches the first wait and logs nothing, so three frames give three
        // ticks.
        EXPECT_EQ(w->log.size(), 3u);
        c.stop(w);
        Frame::Steps(3);
        EXPECT_EQ(Routines::Count(), 0);
        if (alive) {
            // Still alive (disabled or inactive): turning it back on does not revive the routine.
            w->SetEnabled(true);
            // Both switches are turned on because the shared loop body does not know which one the
            // case turned off.
            w->gameObject()->SetActive(true);
            Frame::Steps(2);
            EXPECT_EQ(w->log.size(), 3u);
        }
        // Each case begins from a reset engine, and the manual clock is set again after the reset,
        // not before it.
        Frame::ResetAll();
        Time::SetManualClock(true);
    }
}

TEST_F(RoutineTest, AwaitingARoutineRunsItToItsEnd) {
    auto* w = GameObject::Create("w")->AddComponent<Worker>();
    w->StartRoutine(w->Outer());
    EXPECT_EQ(w->log, (std::vector<std::string>{"outer start", "inner start"}));
    Frame::Step();
    // One step ends both routines: the outer one goes on in the same frame in which the inner one
    // finishes, with no extra frame between them.
    EXPECT_EQ(w->log, (std::vector<std::string>{"outer start", "inner start", "inner end", "outer end"}));
    EXPECT_EQ(Routines::Count(), 0);
}

TEST_F(RoutineTest, WaitUntilAndSelfDestruction) {
    auto* w = GameObject::Create("w")->AddComponent<Worker>();
    Ref<Worker> ref = w;
    w->StartRoutine(w->Until());
    Frame::Steps(3);
    EXPECT_TRUE(w->log.empty());
    w->flag = true;
    Frame::Step();
    EXPECT_EQ(w->log, (std::vector<std::string>{"flag seen"}));

    // The log dies with the worker, so the result is read from the reference and the routine
    // count.
    w->StartRoutine(w->SelfDestruct());
    Frame::Steps(3);
    EXPECT_FALSE(ref);
    EXPECT_EQ(Routines::Count(), 0);
}

TEST_F(RoutineTest, AnInactiveOwnerCannotStartARoutine) {
    GameObject* go = GameObject::Create("w");
    auto* w = go->AddComponent<Worker>();
    go->SetActive(false);
    // A start that is refused returns 0, and the routine passed in must not be left in the count.
    EXPECT_EQ(w->StartRoutine(w->Forever()), 0u);
    EXPECT_EQ(Routines::Count(), 0);
}

}  // namespace
}  // namespace dravik::testing
