/*
 * Runs the game frame as a fixed sequence: input, network, starts, fixed steps with physics,
 * updates, routines, animation, late updates, audio and drawing, then destruction and level
 * changes. Systems join through AddHook, whose list is shared by all phases, while components are
 * reached through Scene. Run repeats Step until the frame limit or a quit request and ends with
 * Quit, which acts once until ResetAll.
 */
#include "engine/core/frame.h"

#include "engine/core/application.h"
#include "engine/core/level.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/core/stopwatch.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace dravik {

namespace {

struct Hook {
    int id;
    FramePhase phase;
    int order;
    std::function<void()> fn;
};

std::vector<Hook>& Hooks() {
    static std::vector<Hook> hooks;
    return hooks;
}

int nextHookId = 1;
bool quitDone = false;

void RunHooks(FramePhase phase) {
    // Copy the functions: a hook may add or remove hooks. One list per phase,
    // kept between frames, so a frame allocates nothing here.
    static std::vector<std::function<void()>> due[static_cast<int>(FramePhase::Quit) + 1];
    auto& list = due[static_cast<int>(phase)];
    list.clear();
    for (const auto& h : Hooks())
        if (h.phase == phase) list.push_back(h.fn);
    // Calls the copies, so a hook removed during this phase still runs now and an added one waits
    // for the phase's next run.
    for (size_t i = 0; i < list.size(); ++i) list[i]();
}

void StartPass() {
    if (!Scene::TakeStartsDue()) return;
    // Index loop over the live list: objects made by a Start get theirs too.
    const auto& list = Scene::Unstarted();
    for (size_t i = 0; i < list.size(); ++i) {
        Component* c = list[i];
        // A disabled component is passed over without being marked, so it can still start in a
        // later pass.
        if (!c || c->state().started || !c->isActiveAndEnabled() || c->IsDestroyPending()) continue;
        c->state().started = true;
        Scene::NoteStarted();
        c->Start();
    }
}

}  // namespace

int Frame::AddHook(FramePhase phase, std::function<void()> hook, int order) {
    auto& hooks = Hooks();
    hooks.push_back({nextHookId, phase, order, std::move(hook)});
    // Stable, so hooks equal in phase and order run as they were added: orders 0, 5, 0 run first,
    // third, second.
    std::stable_sort(hooks.begin(), hooks.end(), [](const Hook& a, const Hook& b) {
        return a.phase != b.phase ? a.phase < b.phase : a.order < b.order;
    });
    return nextHookId++;
}

void Frame::RemoveHook(int id) {
    auto& hooks = Hooks();
    hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [id](const Hook& h) { return h.id == id; }), hooks.end());
}

void Frame::Step(double seconds) {
    Time::BeginFrame(seconds);

    RunHooks(FramePhase::Input);
    RunHooks(FramePhase::Network);

    // Objects made since the last frame start before their first fixed step.
    StartPass();
    while (Time::NextFixedStep()) {
        Scene::ForEachWithHook(kFixedUpdateHook, [](Component* c) {
            // A component made during a fixed step has not started yet and is skipped until the
            // next StartPass.
            if (c->state().started) c->FixedUpdate();
        });
        RunHooks(FramePhase::PhysicsStep);
        RunHooks(FramePhase::PhysicsCallbacks);
    }
    Time::EndFixedSteps();

    // Catches components made during the fixed steps, so their Start comes before their first
    // Update.
    StartPass();
    Scene::ForEachWithHook(kUpdateHook, [](Component* c) {
        if (c->state().started) c->Update();
    });

    Routines::ResumeAfterUpdate();
    RunHooks(FramePhase::Animation);

    // Runs after routines and animation, so LateUpdate sees what they moved and can still adjust
    // it before drawing.
    Scene::ForEachWithHook(kLateUpdateHook, [](Component* c) {
        if (c->state().started) c->LateUpdate();
    });

    RunHooks(FramePhase::Audio);
    const double drawStart = Clock::Now();
    RunHooks(FramePhase::Render);
    Time::AddDrawSeconds(Clock::Now() - drawStart);

    Routines::ResumeEndOfFrame();

    // Comes after the component passes, so none of them is walking the scene when objects go or
    // the level changes.
    Scene::ProcessDestroys();
    Level::ProcessPending();
    RunHooks(FramePhase::Flush);
}

// A rate of 0 or below counts as 1, which avoids dividing by zero and gives one-second steps.
void Frame::Step() { Step(1.0 / std::max(1, Application::targetFrameRate)); }

// A maxFrames of 0 or less means no limit; unpaced runs never sleep and use the target time for
// each step.
void Frame::Run(int maxFrames, bool unpaced) {
    double last = Time::WallClock();
    for (int frame = 0; (maxFrames <= 0 || frame < maxFrames) && !Application::isQuitting(); ++frame) {
        const double target = 1.0 / std::max(1, Application::targetFrameRate);
        if (unpaced) {
            Step(target);
            continue;
        }
        const double now = Time::WallClock();
        const double elapsed = now - last;
        if (elapsed < target) {
            std::this_thread::sleep_for(std::chrono::duration<double>(target - elapsed));
        }
        const double after = Time::WallClock();
        // Passes measured time, so a late wake-up is counted: with a 16 ms target, waking at 18 ms
        // steps by 18 ms.
        Step(after - last);
        last = after;
    }
    Quit();
}

void Frame::Quit() {
    // The flag is set before the hooks run, so a hook that calls Quit again returns here.
    if (quitDone) return;
    quitDone = true;
    Scene::ForEachActive([](Component* c) { c->OnApplicationQuit(); });
    RunHooks(FramePhase::Quit);
}

// Registered hooks are kept, so installed systems go on running after a reset.
void Frame::ResetAll() {
    Routines::Clear();
    Scene::Clear();
    Templates::Clear();
    Level::Reset();
    Time::Reset();
    Clock::UseRealClock();
    Application::ResetQuit();
    quitDone = false;
}

}  // namespace dravik
