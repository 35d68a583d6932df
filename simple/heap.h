#pragma once

#include <cstddef>

namespace Simple {

// Every container and string of the library takes its memory from the C heap
// through these three calls, so that tests can count allocations and make one
// fail on purpose.
void* HeapAllocate(size_t bytes);
void* HeapResize(void* block, size_t bytes);
void HeapRelease(void* block);

struct SHeapCounters {
    long allocations;  // successful HeapAllocate and HeapResize calls of a null block
    long releases;     // HeapRelease calls of a non-null block
};

SHeapCounters GetHeapCounters();

// Test seam: the allocation or resize after `successes` more successful ones
// fails, once. A negative value switches the failure off.
void FailHeapAfter(long successes);

}  // namespace Simple
