#include "bench/main/heap_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replaced operators pair malloc with free themselves; GCC cannot see
// that through inlined callers.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<uint64_t> allocations{0};
}

void* operator new(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace dravik::bench {

uint64_t HeapAllocations() { return allocations.load(std::memory_order_relaxed); }

}  // namespace dravik::bench
