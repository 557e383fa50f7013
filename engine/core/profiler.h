// engine/core/profiler.h
//
// Where a frame's time goes, by named section, for benchmarks and the
// headless runner's stats. Work marks itself with a ProfileScope; time is
// exclusive (a section nested in another is not counted twice), so the
// sections and the rest of the frame add up to the frame. Off by default,
// when a scope costs one branch; on, two clock reads and no allocation.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dravik {

class Profiler {
public:
    static constexpr int kMaxSections = 16;
    static constexpr int kMaxDepth = 32;

    // The id of a named section, made on first use. Call sites keep it in a
    // static so the look-up runs once.
    static int Section(std::string_view name);
    static int SectionCount() { return sectionCount; }
    static const std::string& Name(int section) { return names[static_cast<size_t>(section)]; }

    static void Enable(bool on);
    static bool enabled() { return on; }
    // Seconds spent in each section since the last reset.
    static double Seconds(int section) { return totals[static_cast<size_t>(section)]; }
    static void ResetTotals();

    static void Enter(int section);
    static void Leave();

private:
    static double Now();
    static void Charge(double now);

    static inline bool on = false;
    static inline int sectionCount = 0;
    static inline std::array<std::string, kMaxSections> names;
    static inline std::array<double, kMaxSections> totals{};
    static inline std::array<int8_t, kMaxDepth> stack{};
    static inline int depth = 0;
    static inline double mark = 0;
};

class ProfileScope {
public:
    explicit ProfileScope(int section) : active(Profiler::enabled()) {
        if (active) Profiler::Enter(section);
    }
    ~ProfileScope() {
        if (active) Profiler::Leave();
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    bool active;
};

}  // namespace dravik
