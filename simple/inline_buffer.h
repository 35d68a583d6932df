#pragma once

#include <cstddef>
#include <cstdint>

#include "simple/heap.h"

namespace Simple {

// Room for a number of elements: the array inside the object when they fit,
// otherwise a block from the heap that goes with the object. A buffer of this
// kind on the stack keeps short texts free of allocations.
template <typename T, size_t TInline>
class CInlineBuffer {
public:
    CInlineBuffer() : m_heap(nullptr) {}
    CInlineBuffer(const CInlineBuffer&) = delete;
    CInlineBuffer& operator=(const CInlineBuffer&) = delete;
    ~CInlineBuffer() { HeapRelease(m_heap); }

    // Room for count elements, or null when the heap has none. Gives up the
    // room of an earlier call.
    T* Room(size_t count) {
        HeapRelease(m_heap);
        m_heap = nullptr;
        if (count <= TInline) {
            return m_inline;
        }
        if (count > SIZE_MAX / sizeof(T)) {
            return nullptr;
        }
        m_heap = static_cast<T*>(HeapAllocate(count * sizeof(T)));
        return m_heap;
    }

    static constexpr size_t kInlineCount = TInline;

private:
    T m_inline[TInline];
    T* m_heap;
};

}  // namespace Simple
