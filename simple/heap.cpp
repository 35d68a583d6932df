#include "simple/heap.h"

#include <cstdlib>

namespace Simple {

namespace {

SHeapCounters g_heapCounters = {0, 0};
long g_heapFailCountdown = -1;

bool ShouldFail() {
    if (g_heapFailCountdown < 0) {
        return false;
    }
    if (g_heapFailCountdown == 0) {
        g_heapFailCountdown = -1;
        return true;
    }
    --g_heapFailCountdown;
    return false;
}

}  // namespace

void* HeapAllocate(size_t bytes) {
    if (ShouldFail()) {
        return nullptr;
    }
    void* block = std::malloc(bytes);
    if (block) {
        ++g_heapCounters.allocations;
    }
    return block;
}

void* HeapResize(void* block, size_t bytes) {
    if (ShouldFail()) {
        return nullptr;
    }
    void* resized = std::realloc(block, bytes);
    if (resized && !block) {
        ++g_heapCounters.allocations;
    }
    return resized;
}

void HeapRelease(void* block) {
    if (block) {
        ++g_heapCounters.releases;
        std::free(block);
    }
}

SHeapCounters GetHeapCounters() {
    return g_heapCounters;
}

void FailHeapAfter(long successes) {
    g_heapFailCountdown = successes;
}

}  // namespace Simple
