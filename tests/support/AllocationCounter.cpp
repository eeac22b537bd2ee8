/*
 * Replaces the global operator new and delete of the executable and counts calls of new twice
 * over: in a running total per thread, and in a shared total between Start and Stop.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
thread_local long t_allocations = 0;
std::atomic<bool> g_counting{false};
std::atomic<long> g_count{0};
}  // namespace

namespace QovTest::AllocCounter {
long ThreadAllocations() {
    return t_allocations;
}
void Start() {
    // Cleared before counting is switched on, so the reset cannot wipe out an allocation already
    // counted for this run.
    g_count = 0;
    g_counting = true;
}
long Stop() {
    g_counting = false;
    return g_count.load();
}
}  // namespace QovTest::AllocCounter

// Replacements of the global allocation functions, counting; malloc/free underneath on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++t_allocations;
    if (g_counting.load(std::memory_order_relaxed)) g_count.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop
