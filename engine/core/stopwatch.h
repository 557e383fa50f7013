// engine/core/stopwatch.h
//
// Time budgets for work spread over frames ("no more than 1/60 s of this
// frame"). Clock reads the wall clock, or a test clock that tests move by
// hand, so a budget can be tested without real waiting. Time records the
// clock at the start of every frame, so a budget counts the whole frame
// (input, network and physics included), not just the code that checks it.
#pragma once

namespace dravik {

class Clock {
public:
    static double Now();  // seconds
    static void UseTestClock(double startSeconds = 0);
    static void UseRealClock();
    static void AdvanceTestClock(double seconds);
    static bool isTestClock();
};

class Stopwatch {
public:
    Stopwatch() : start(Clock::Now()) {}
    void Restart() { start = Clock::Now(); }
    // Counts from the start of the current frame, leaving out its drawing.
    void RestartAtFrameStart();
    double ElapsedSeconds() const { return Clock::Now() - start; }
    double ElapsedMilliseconds() const { return ElapsedSeconds() * 1000.0; }

private:
    double start;
};

}  // namespace dravik
