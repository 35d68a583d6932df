#pragma once

#include <climits>
#include <cstddef>

#include "simple/heap.h"
#include "simple/policies.h"

namespace Simple {

// A growable array of elements whose clean-up the policy decides. TArg
// repeats the element type, as the argument type of Add.
template <typename T, typename TPolicy, typename TArg>
class CVector {
public:
    CVector() : m_count(0), m_capacity(0), m_items(nullptr) {}
    CVector(const CVector&) = delete;
    CVector& operator=(const CVector&) = delete;

    virtual ~CVector() {
        for (int i = 0; i < m_count; ++i) {
            if (m_items[i]) {
                TPolicy::Destroy(m_items[i]);
            }
        }
        m_count = 0;
        HeapRelease(m_items);
    }

    // Appends the element and takes ownership of it. When no memory can be
    // had the vector is unchanged and the element is cleaned up at once, so
    // that ownership never leaks.
    void Add(TArg element) {
        if (m_count + 1 > m_capacity && !Grow()) {
            if (element) {
                TPolicy::Destroy(element);
            }
            return;
        }
        m_items[m_count] = element;
        ++m_count;
    }

    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    T GetAt(int position) const { return m_items[position]; }

private:
    bool Grow() {
        if (m_count >= INT_MAX / 2 - 1) {
            return false;
        }
        int capacity = 2 * (m_count + 1);
        if (capacity < 16) {
            capacity = 16;
        }
        if (static_cast<size_t>(capacity) > SIZE_MAX / sizeof(T)) {
            return false;
        }
        T* items = static_cast<T*>(m_items ? HeapResize(m_items, capacity * sizeof(T))
                                           : HeapAllocate(capacity * sizeof(T)));
        if (!items) {
            return false;
        }
        m_items = items;
        m_capacity = capacity;
        return true;
    }

    int m_count;
    int m_capacity;
    T* m_items;
};

}  // namespace Simple
