// bench/main/thread_cpu.h
//
// The calling thread's own CPU time, for benchmarks that run a server on a
// thread and report what its work cost apart from the clients'.
#pragma once

#include <time.h>

namespace dravik {

inline double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace dravik
