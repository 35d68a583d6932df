#include "tests/plugins/chaos_module.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace {

int* volatile g_nowhere = nullptr;
// Both read at run time: a division the compiler can see through is no division.
volatile int g_one = 1;
volatile int g_zero = 0;

// The depth test is one the compiler cannot decide: it sees no endless recursion.
int Recurse(int frameBytes, int depth) {
    volatile char* frame = static_cast<volatile char*>(alloca(frameBytes));
    frame[0] = static_cast<char>(depth);
    frame[frameBytes - 1] = static_cast<char>(depth);
    if (frame[0] == 0 && depth < 0) {
        return 0;
    }
    return Recurse(frameBytes, depth + 1) + frame[0];
}

void CommitOnThisThread(const SChaosCrashPlan& crash) {
    switch (crash.kind) {
        case EChaosCrash::AccessViolation:
            *g_nowhere = 1;
            break;
        case EChaosCrash::StackOverflow:
            Recurse(crash.frameBytes, 1);
            break;
        case EChaosCrash::Raise:
            RaiseException(crash.raisedCode, crash.noncontinuable ? EXCEPTION_NONCONTINUABLE : 0, 0, nullptr);
            break;
        case EChaosCrash::DivideByZero:
            g_zero = g_one / g_zero;
            break;
        case EChaosCrash::None:
            break;
    }
}

DWORD WINAPI CrashThread(void* crash) {
    CommitOnThisThread(*static_cast<const SChaosCrashPlan*>(crash));
    return 0;
}

}  // namespace

uint32_t ChaosSeedFromFileName(HMODULE module, const char* prefix) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return 0;
    }
    const char* name = std::strrchr(path, '\\');
    name = name ? name + 1 : path;
    const char* digits = std::strstr(name, prefix);
    return digits ? static_cast<uint32_t>(std::strtoul(digits + std::strlen(prefix), nullptr, 10)) : 0;
}

void CommitChaosCrash(const SChaosCrashPlan& crash) {
    if (!crash.onOwnThread) {
        CommitOnThisThread(crash);
        return;
    }
    HANDLE thread = CreateThread(nullptr, 0, CrashThread, const_cast<SChaosCrashPlan*>(&crash), 0, nullptr);
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}
