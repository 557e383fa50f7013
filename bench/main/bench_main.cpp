// The main of every benchmark program: the library's own run, then the
// scene torn down in order. Left to static teardown, a scene object can
// outlive an engine system it leaves on destruction (a Rigidbody removing
// itself from a physics world that is already gone).
#include "engine/core/frame.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    dravik::Frame::ResetAll();
    return 0;
}
