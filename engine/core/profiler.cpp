#include "engine/core/profiler.h"

#include <algorithm>
#include <chrono>

namespace dravik {

int Profiler::Section(std::string_view name) {
    for (int i = 0; i < sectionCount; ++i)
        if (names[static_cast<size_t>(i)] == name) return i;
    // Past the table every further name shares the last slot: a figure
    // lumped together is better than a crash in a measuring tool.
    if (sectionCount == kMaxSections) return kMaxSections - 1;
    names[static_cast<size_t>(sectionCount)] = std::string(name);
    return sectionCount++;
}

void Profiler::Enable(bool enable) {
    on = enable;
    depth = 0;
}

void Profiler::ResetTotals() { totals.fill(0.0); }

double Profiler::Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The time since the last mark belongs to the innermost open section.
void Profiler::Charge(double now) {
    const int top = std::min(depth, kMaxDepth) - 1;
    if (top >= 0) totals[static_cast<size_t>(stack[static_cast<size_t>(top)])] += now - mark;
    mark = now;
}

void Profiler::Enter(int section) {
    Charge(Now());
    if (depth < kMaxDepth) stack[static_cast<size_t>(depth)] = static_cast<int8_t>(section);
    ++depth;
}

void Profiler::Leave() {
    Charge(Now());
    if (depth > 0) --depth;
}

}  // namespace dravik
