#include "crash/stack_guard.h"

#include <windows.h>

namespace {

UINT_PTR PageSize() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return system.dwPageSize;
}

// Runs on every new thread, plug-in threads included, before its own code.
void NTAPI ArmEveryNewThread(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH) {
        ArmStackGuard();
    }
}

}  // namespace

// A thread-start callback of the executable (its TLS callback list).
extern "C" const PIMAGE_TLS_CALLBACK g_armStackGuardCallback __attribute__((section(".CRT$XLF"), used)) =
    ArmEveryNewThread;

// Windows keeps the guarantee by itself. Wine keeps its guard page at the
// bottom of the stack whatever the guarantee, so an overflow there leaves the
// exception less than a page, too little to reach any handler. A guard page
// at the top of the guaranteed room, while the pages below are committed
// (always so under Wine, and after a caught overflow), makes the overflow
// come with the guaranteed room below it.
bool ArmStackGuard() {
    ULONG guarantee = kStackGuarantee;
    if (!SetThreadStackGuarantee(&guarantee)) {
        return false;
    }
    MEMORY_BASIC_INFORMATION stack;
    if (!VirtualQuery(&stack, &stack, sizeof(stack))) {
        return false;
    }
    const UINT_PTR page = PageSize();
    char* guard = static_cast<char*>(stack.AllocationBase) + kStackGuarantee;
    // The frames in use must lie well above the guard.
    if (reinterpret_cast<char*>(&stack) < guard + 4 * page) {
        return false;
    }
    MEMORY_BASIC_INFORMATION guardPage;
    if (!VirtualQuery(guard, &guardPage, sizeof(guardPage)) || guardPage.State != MEM_COMMIT) {
        return true;
    }
    DWORD previous = 0;
    return VirtualProtect(guard, page, PAGE_READWRITE | PAGE_GUARD, &previous) != 0;
}
