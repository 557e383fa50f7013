/*
 * Advances game time once a frame and splits it into fixed steps. BeginFrame clamps and scales the
 * frame time and must run before the NextFixedStep loop, which moves fixedNow towards now one step
 * at a time.
 */
#include "engine/core/time.h"

#include "engine/core/stopwatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace dravik {

namespace {
const double kStart = Time::WallClock();
double manualElapsed = 0;
}  // namespace

double Time::WallClock() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

float Time::realtimeSinceStartup() {
    return static_cast<float>(manualClock ? manualElapsed : WallClock() - kStart);
}

void Time::SetFixedDeltaTime(float seconds) {
    // A step of zero would never bring fixedNow closer to now.
    if (seconds > 0) fixedDelta = seconds;
}

void Time::Reset() {
    delta = now = unscaledDelta = unscaledNow = 0;
    fixedDelta = 0.02;
    fixedNow = 0;
    frames = 0;
    fixedStepsThisFrame = 0;
    inFixedStep = false;
    timeScale = 1.f;
    manualElapsed = 0;
}

void Time::BeginFrame(double unscaledSeconds) {
    frameStart = Clock::Now();
    drawSeconds = 0;
    // Takes the raw frame time, before the clamp below.
    manualElapsed += unscaledSeconds;
    unscaledDelta = std::min(std::max(unscaledSeconds, 0.0), static_cast<double>(maximumDeltaTime));
    unscaledNow += unscaledDelta;
    const double scale = std::max(0.f, timeScale);
    delta = unscaledDelta * scale;
    now += delta;
    ++frames;
    fixedStepsThisFrame = 0;
}

bool Time::NextFixedStep() {
    // A hair of slack so 50 steps of 0.02 fit in one second of frames.
    if (fixedNow + fixedDelta > now + 1e-9) {
        inFixedStep = false;
        return false;
    }
    // After a 1/3 s frame from zero with 0.02 steps, eight steps reach 0.16; the ninth call then
    // jumps fixedNow to 0.32, keeping the 0.0133 remainder for the next frame.
    if (fixedStepsThisFrame >= maximumFixedStepsPerFrame) {
        // Behind by more than the cap allows: drop the backlog, never spiral.
        fixedNow = now - std::fmod(now - fixedNow, fixedDelta);
        inFixedStep = false;
        return false;
    }
    ++fixedStepsThisFrame;
    fixedNow += fixedDelta;
    inFixedStep = true;
    return true;
}

void Time::EndFixedSteps() { inFixedStep = false; }

}  // namespace dravik
