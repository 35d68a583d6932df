#pragma once

#include <windows.h>

namespace Simple {

// A library's export as a function pointer of the type the caller knows it
// to have; null when the library does not export the name.
template <typename TFunction>
TFunction LookupExport(HMODULE module, const char* name) {
    // Through the generic function type, which converts to any other.
    return reinterpret_cast<TFunction>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace Simple
