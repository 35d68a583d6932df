#include "tests/plugins/effect_storage.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace {

// The object as the host may read it: up to and including uniqueID, and on
// x64 the four bytes of padding that keep an object's size pointer-aligned.
static_assert(sizeof(AEffect) - (offsetof(AEffect, uniqueID) + sizeof(int32_t)) < alignof(AEffect),
              "the object ends right after uniqueID");

uintptr_t PageSize() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

// One read-write page and, for a guard, an inaccessible page right behind it.
AEffect* NewObjectInPages(bool guardBehind) {
    const uintptr_t page = PageSize();
    void* base = VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!base) {
        return nullptr;
    }
    uintptr_t object = reinterpret_cast<uintptr_t>(base);
    if (guardBehind) {
        DWORD previous = 0;
        if (!VirtualProtect(static_cast<char*>(base) + page, page, PAGE_NOACCESS, &previous)) {
            VirtualFree(base, 0, MEM_RELEASE);
            return nullptr;
        }
        object += page - sizeof(AEffect);
    }
    return new (reinterpret_cast<void*>(object)) AEffect();
}

void ReleaseObjectPages(AEffect* effect) {
    // The object lies in the first page of its allocation.
    const uintptr_t base = reinterpret_cast<uintptr_t>(effect) & ~(PageSize() - 1);
    VirtualFree(reinterpret_cast<void*>(base), 0, MEM_RELEASE);
}

}  // namespace

AEffect* NewEffectObject(EObjectStorage storage) {
    switch (storage) {
        case EObjectStorage::Heap:
            return new (std::nothrow) AEffect();
        case EObjectStorage::ReleasedOnClose:
            return NewObjectInPages(false);
        case EObjectStorage::GuardPageBehind:
            return NewObjectInPages(true);
    }
    return nullptr;
}

void DeleteEffectObject(AEffect* effect, EObjectStorage storage) {
    if (storage == EObjectStorage::Heap) {
        delete effect;
    } else {
        ReleaseObjectPages(effect);
    }
}
