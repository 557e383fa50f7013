// bench/main/heap_count.h
//
// Counts every operator new of the program that links dravik_bench_heap, so
// a benchmark can report how often a hot path touches the heap.
#pragma once

#include <cstdint>

namespace dravik::bench {

// Allocations since the program started; take the difference around a loop.
uint64_t HeapAllocations();

}  // namespace dravik::bench
