// engine/core/routine.h
//
// Routines: long work written as C++20 coroutines owned by a component.
//
//   Routine Spawner::SpawnWave() {
//       for (int i = 0; i < 5; ++i) {
//           Spawn();
//           co_await WaitSeconds{0.5f};   // scaled time
//       }
//       co_await NextFrame{};
//       co_await OtherRoutine();           // runs to its end first
//   }
//   StartRoutine(SpawnWave());
//
// A routine runs at once up to its first wait. Next-frame, seconds and until
// waits resume after Update; end-of-frame waits after rendering. A routine
// stops when its component is destroyed or disabled, or its object goes
// inactive.
#pragma once

#include "engine/core/object.h"

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace dravik {

class Component;

enum class RoutineWait : uint8_t { None, NextFrame, EndOfFrame, Seconds, Until };

struct RoutineTask {
    uint64_t id = 0;
    Ref<Component> owner;
    Component* ownerRaw = nullptr;  // to find a stopped owner's tasks
    std::coroutine_handle<> root;
    std::coroutine_handle<> leaf;  // the innermost routine, the one waiting
    RoutineWait wait = RoutineWait::None;
    int64_t readyFrame = 0;
    double wakeTime = 0;
    std::function<bool()> until;
    bool done = false;
    bool stopRequested = false;
    bool running = false;
};

class Routine {
public:
    struct promise_type {
        RoutineTask* task = nullptr;
        std::coroutine_handle<> continuation;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle(h) {}
    Routine(Routine&& other) noexcept : handle(std::exchange(other.handle, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    ~Routine();

    // Awaiting a routine from a routine runs it to its end first.
    bool await_ready() const noexcept { return !handle || handle.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume() const noexcept {}

    Handle Release() { return std::exchange(handle, {}); }

private:
    Handle handle;
};

namespace detail {
void SetWait(RoutineTask* task, RoutineWait wait, double seconds, std::function<bool()> until);
}

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const { detail::SetWait(h.promise().task, RoutineWait::NextFrame, 0, {}); }
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const { detail::SetWait(h.promise().task, RoutineWait::EndOfFrame, 0, {}); }
    void await_resume() const noexcept {}
};

struct WaitSeconds {
    float seconds = 0;  // scaled game time
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        detail::SetWait(h.promise().task, RoutineWait::Seconds, seconds, {});
    }
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> condition;  // checked after each Update pass
    bool await_ready() const { return condition && condition(); }
    void await_suspend(Routine::Handle h) const {
        detail::SetWait(h.promise().task, RoutineWait::Until, 0, condition);
    }
    void await_resume() const noexcept {}
};

// The one scheduler of the process; the frame drives it.
class Routines {
public:
    // Starts a routine owned by the component and runs it to its first wait.
    // Returns its id (0 when it finished at once or the owner cannot run it).
    static uint64_t Start(Component* owner, Routine routine);
    static void Stop(uint64_t id);
    static void StopAll(Component* owner);
    static int Count(const Component* owner = nullptr);  // running routines (all when null)

    // Frame phases.
    static void ResumeAfterUpdate();
    static void ResumeEndOfFrame();
    static void Clear();  // stops every routine (tests, process end)

private:
    static void RunPass(bool endOfFrame);
    static void Resume(RoutineTask& task);
    static void Sweep();
};

}  // namespace dravik
