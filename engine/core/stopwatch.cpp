#include "engine/core/stopwatch.h"

#include "engine/core/time.h"

namespace dravik {

namespace {
bool testClock = false;
double testNow = 0;
}  // namespace

double Clock::Now() { return testClock ? testNow : Time::WallClock(); }
void Clock::UseTestClock(double startSeconds) {
    testClock = true;
    testNow = startSeconds;
}
void Clock::UseRealClock() { testClock = false; }
void Clock::AdvanceTestClock(double seconds) { testNow += seconds; }
bool Clock::isTestClock() { return testClock; }

// The frame's own drawing is left out: on a software renderer it can take
// the whole budget, and work resumed after it would then crawl along at
// one unit a frame.
void Stopwatch::RestartAtFrameStart() { start = Time::frameStartClock() + Time::frameDrawSeconds(); }

}  // namespace dravik
