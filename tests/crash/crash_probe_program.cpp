// Starts up as the server does, so that the crash filter sees the same
// process state, and then raises the fault that argument 5 names.
#include <windows.h>

#include <shellapi.h>

#include <cwchar>

#include "crash/crash_reporting.h"
#include "server/command_line.h"
#include "server/globals.h"

namespace {

const DWORD kSoftwareExceptionCode = 0xE0000001;

void WriteThroughNull() {
    // Volatile twice: the compiler may neither see the null nor drop the store.
    volatile int* volatile address = nullptr;
    *address = 1;
}

// Recursion that ends only when the stack does, each level keeping a buffer
// the compiler cannot drop.
int OverflowStack(int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (frame[0] == 0 && depth < 0) {
        return 0;
    }
    return OverflowStack(depth + 1) + frame[0];
}

DWORD WINAPI CrashingThread(void* startSignal) {
    if (startSignal) {
        WaitForSingleObject(static_cast<HANDLE>(startSignal), INFINITE);
    }
    WriteThroughNull();
    return 0;
}

HANDLE StartCrashingThread(HANDLE startSignal) {
    return CreateThread(nullptr, 0, CrashingThread, startSignal, 0, nullptr);
}

// Both threads crash while the main thread holds the crash lock, so both are
// inside the filter at once when it lets them go.
void CrashTwoThreadsAtOnce() {
    HANDLE startSignal = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EnterCriticalSection(&g_crashLock);
    HANDLE threads[2] = {StartCrashingThread(startSignal), StartCrashingThread(startSignal)};
    SetEvent(startSignal);
    Sleep(500);
    LeaveCriticalSection(&g_crashLock);
    WaitForMultipleObjects(2, threads, TRUE, INFINITE);
}

// A thread crashes while the crash lock is taken for good: only a filter that
// ends the process without the lock lets the process end.
void CrashThreadUnderHeldLock() {
    EnterCriticalSection(&g_crashLock);
    WaitForSingleObject(StartCrashingThread(nullptr), INFINITE);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    StartCrashReporting();

    int argumentCount = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &argumentCount);
    ParseCommandLine(argumentCount, arguments);
    const wchar_t* fault = argumentCount > 5 ? arguments[5] : L"";

    if (std::wcscmp(fault, L"av-main") == 0) {
        WriteThroughNull();
    } else if (std::wcscmp(fault, L"av-thread") == 0) {
        WaitForSingleObject(StartCrashingThread(nullptr), INFINITE);
    } else if (std::wcscmp(fault, L"software") == 0) {
        RaiseException(kSoftwareExceptionCode, 0, 0, nullptr);
    } else if (std::wcscmp(fault, L"stack-overflow") == 0) {
        OverflowStack(0);
    } else if (std::wcscmp(fault, L"av-two-threads") == 0) {
        CrashTwoThreadsAtOnce();
    } else if (std::wcscmp(fault, L"av-thread-lock-held") == 0) {
        CrashThreadUnderHeldLock();
    }
    // An unknown fault name, or a fault that did not end the process.
    return 1;
}
