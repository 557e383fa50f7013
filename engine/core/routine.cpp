/*
 * Runs coroutines as tasks on one process-wide list, resumed by a pass after Update and another at
 * the end of the frame. Start runs a routine to its first wait, where SetWait notes on the task
 * when it may go on. RunPass asks Due about the waiting tasks and resumes the leaf of those that
 * are ready. Stopping only sets a flag; Sweep then frees the coroutine frames.
 */
#include "engine/core/routine.h"

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

#include <algorithm>
#include <exception>

namespace dravik {

namespace {

std::vector<std::unique_ptr<RoutineTask>>& Tasks() {
    static std::vector<std::unique_ptr<RoutineTask>> tasks;
    return tasks;
}

uint64_t nextTaskId = 1;
bool inEndOfFramePass = false;
int passDepth = 0;  // while a pass walks the list, entries are not erased

// The entry stays listed with done set, so a pass that reaches it later skips it. The leaf is only
// cleared: destroying it as well would free a frame twice.
void DestroyTask(RoutineTask& task) {
    if (task.root) task.root.destroy();  // frees nested routines with it
    task.root = {};
    task.leaf = {};
    task.done = true;
}

}  // namespace

// A finished nested routine hands control straight back to its awaiter, which becomes the leaf
// again. Without a continuation this is the root, and the no-op handle returns to the caller of
// resume().
std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
    promise_type& p = h.promise();
    if (p.continuation) {
        if (p.task) p.task->leaf = p.continuation;
        return p.continuation;
    }
    if (p.task) p.task->done = true;
    return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error("Routine: stopped by an exception: {}", e.what());
    } catch (...) {
        Log::Error("Routine: stopped by an exception");
    }
    if (task) task->stopRequested = true;
}

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (handle) handle.destroy();
        handle = std::exchange(other.handle, {});
    }
    return *this;
}

Routine::~Routine() {
    if (handle) handle.destroy();
}

// The child shares its parent's task, so its waits land on the one entry the scheduler knows.
// Returning its handle starts it at once.
std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
    RoutineTask* task = parent.promise().task;
    handle.promise().task = task;
    handle.promise().continuation = parent;
    if (task) task->leaf = handle;
    return handle;
}

namespace detail {
void SetWait(RoutineTask* task, RoutineWait wait, double seconds, std::function<bool()> until) {
    if (!task) return;
    task->wait = wait;
    task->readyFrame = Time::frameCount() + 1;
    // Awaited during Update of frame 10, the wait is ready in frame 10's end pass; awaited inside
    // that pass, it keeps readyFrame 11.
    if (wait == RoutineWait::EndOfFrame && !inEndOfFramePass) task->readyFrame = Time::frameCount();
    task->wakeTime = Time::timeAsDouble() + seconds;
    task->until = std::move(until);
}
}  // namespace detail

uint64_t Routines::Start(Component* owner, Routine routine) {
    Routine::Handle handle = routine.Release();
    if (!handle) return 0;
    if (!owner || !owner->isActiveAndEnabled()) {
        // Like a disabled behaviour, an inactive owner cannot start work.
        handle.destroy();
        return 0;
    }
    auto task = std::make_unique<RoutineTask>();
    task->id = nextTaskId++;
    task->owner = owner;
    task->ownerRaw = owner;
    task->root = handle;
    task->leaf = handle;
    handle.promise().task = task.get();
    RoutineTask& ref = *task;
    Tasks().push_back(std::move(task));
    // The entry is listed before its first step, so StopAll can find it meanwhile. The reference
    // survives that step because the list holds pointers and Sweep keeps running entries.
    Resume(ref);
    const uint64_t id = ref.id;
    if (ref.done || ref.stopRequested) {
        Sweep();
        return 0;
    }
    return id;
}

void Routines::Resume(RoutineTask& task) {
    // Cleared before resuming, because the coroutine records its next wait during resume() and
    // clearing afterwards would lose it.
    task.wait = RoutineWait::None;
    task.until = nullptr;
    task.running = true;
    task.leaf.resume();
    task.running = false;
}

void Routines::Stop(uint64_t id) {
    for (auto& t : Tasks())
        if (t->id == id) t->stopRequested = true;
    Sweep();
}

void Routines::StopAll(Component* owner) {
    for (auto& t : Tasks())
        if (t->ownerRaw == owner) t->stopRequested = true;
    Sweep();
}

int Routines::Count(const Component* owner) {
    int n = 0;
    for (const auto& t : Tasks())
        if (!t->done && !t->stopRequested && (!owner || t->ownerRaw == owner)) ++n;
    return n;
}

void Routines::Sweep() {
    auto& tasks = Tasks();
    for (auto& t : tasks) {
        // A routine that stops itself (or its owner) finishes its current step first.
        if (t->running) continue;
        if (t->stopRequested || t->done) DestroyTask(*t);
    }
    // RunPass walks by index and holds a reference to the current entry, so erasing now would
    // shift the list under it.
    if (passDepth > 0) return;
    tasks.erase(std::remove_if(tasks.begin(), tasks.end(),
                               [](const std::unique_ptr<RoutineTask>& t) { return t->done && !t->running; }),
                tasks.end());
}

namespace {
// WaitSeconds{0.5f} awaited at time 2.0 gives wakeTime 2.5, checked from the next frame on. Even a
// wait of zero seconds therefore lasts until another frame.
bool Due(const RoutineTask& t, int64_t frame, double now, bool endOfFramePass) {
    if (frame < t.readyFrame) return false;
    switch (t.wait) {
        case RoutineWait::EndOfFrame: return endOfFramePass;
        case RoutineWait::NextFrame: return !endOfFramePass;
        // A hair of slack: sixty frames of 1/60 s add up to a shade under one second.
        case RoutineWait::Seconds: return !endOfFramePass && now + 1e-9 >= t.wakeTime;
        case RoutineWait::Until: return !endOfFramePass && t.until && t.until();
        default: return false;
    }
}
}  // namespace

void Routines::RunPass(bool endOfFrame) {
    auto& tasks = Tasks();
    const int64_t frame = Time::frameCount();
    const double now = Time::timeAsDouble();
    inEndOfFramePass = endOfFrame;
    // Routines started by a resumed one wait for their own turn.
    const size_t count = tasks.size();
    ++passDepth;
    for (size_t i = 0; i < count; ++i) {
        RoutineTask& t = *tasks[i];
        if (t.done || t.stopRequested || !t.owner) {
            t.stopRequested = true;
            continue;
        }
        if (t.owner->IsDestroyPending()) continue;  // goes at the end of the frame
        if (Due(t, frame, now, endOfFrame)) Resume(t);
    }
    --passDepth;
    inEndOfFramePass = false;
    Sweep();
}

void Routines::ResumeAfterUpdate() { RunPass(false); }
void Routines::ResumeEndOfFrame() { RunPass(true); }

void Routines::Clear() {
    for (auto& t : Tasks()) t->stopRequested = true;
    // Sweep passes over running entries, so the flag is dropped to free them all. Call this from
    // outside any routine.
    for (auto& t : Tasks()) t->running = false;
    Sweep();
}

}  // namespace dravik
