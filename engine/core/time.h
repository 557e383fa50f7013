// engine/core/time.h
//
// The game clock. A paced run feeds it the wall clock; tests and unpaced
// runs (--frames N) feed it a fixed frame time, so "after 60 seconds" costs
// steps, not wall time. Times are seconds.
#pragma once

#include <cstdint>

namespace dravik {

class Time {
public:
    // Scaled by timeScale.
    static float deltaTime() { return static_cast<float>(inFixedStep ? fixedDelta : delta); }
    static float time() { return static_cast<float>(inFixedStep ? fixedNow : now); }
    static double timeAsDouble() { return inFixedStep ? fixedNow : now; }
    static float fixedTime() { return static_cast<float>(fixedNow); }
    static float fixedDeltaTime() { return static_cast<float>(fixedDelta); }
    static float unscaledDeltaTime() { return static_cast<float>(unscaledDelta); }
    static float unscaledTime() { return static_cast<float>(unscaledNow); }
    // Real seconds since start; on the manual clock, the sum of frame times.
    static float realtimeSinceStartup();
    static int64_t frameCount() { return frames; }
    // Clock::Now() when this frame began (see stopwatch.h).
    static double frameStartClock() { return frameStart; }
    // Wall seconds this frame has spent drawing so far (the Render phase).
    static double frameDrawSeconds() { return drawSeconds; }
    static void AddDrawSeconds(double seconds) { drawSeconds += seconds; }
    static bool inFixedTimeStep() { return inFixedStep; }

    static inline float timeScale = 1.f;
    // Longest frame the clock accepts; a longer stall is cut to it.
    static inline float maximumDeltaTime = 1.f / 3.f;
    // Fixed steps run per frame at most; the rest of a backlog is dropped.
    static inline int maximumFixedStepsPerFrame = 8;

    static void SetFixedDeltaTime(float seconds);

    // Manual clock: realtimeSinceStartup follows the frames, not the wall.
    static void SetManualClock(bool manual) { manualClock = manual; }
    static bool isManualClock() { return manualClock; }
    static void Reset();  // back to the state at process start (tests)

    // Frame internals.
    static void BeginFrame(double unscaledSeconds);
    static bool NextFixedStep();  // true while a fixed step is due; enters it
    static void EndFixedSteps();
    static double WallClock();

private:
    static inline double delta = 0, now = 0;
    static inline double unscaledDelta = 0, unscaledNow = 0;
    static inline double fixedDelta = 0.02, fixedNow = 0;
    static inline int64_t frames = 0;
    static inline double frameStart = 0;
    static inline double drawSeconds = 0;
    static inline int fixedStepsThisFrame = 0;
    static inline bool inFixedStep = false;
    static inline bool manualClock = false;
};

}  // namespace dravik
