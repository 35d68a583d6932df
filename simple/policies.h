#pragma once

namespace Simple {

// Ownership policies of the containers.

// Elements are pointers to objects created with new; the container deletes
// them when it is destroyed. Null elements are skipped.
struct SOwnedPtr {
    template <typename T>
    static void Destroy(T* element) {
        delete element;
    }
};

// Keys and values are plain values, copied in and needing no clean-up.
struct SValue {
    template <typename T>
    static void Destroy(const T&) {}
};

}  // namespace Simple
