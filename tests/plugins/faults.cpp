#include "tests/plugins/faults.h"

namespace {

// Read back at run time: a store through a pointer that the optimiser can see
// to be null would become a trap instruction, an illegal-instruction fault
// instead of the access violation that real plug-ins cause.
int* volatile g_nowhere = nullptr;
void (*volatile g_nowhereToCall)() = nullptr;
int volatile g_calls = 0;

// Each level keeps a 2 KiB buffer the compiler cannot drop; the test of the
// depth is one the compiler cannot decide, so it sees no endless recursion.
int RecurseWithLargeFrames(int depth) {
    volatile char frame[2048];
    frame[0] = static_cast<char>(depth);
    frame[sizeof(frame) - 1] = static_cast<char>(depth);
    if (frame[0] == 0 && depth < 0) {
        return 0;
    }
    return RecurseWithLargeFrames(depth + 1) + frame[0] + frame[sizeof(frame) - 1];
}

DWORD WINAPI FaultThread(void* fault) {
    reinterpret_cast<void (*)()>(fault)();
    return 0;
}

}  // namespace

void CauseAccessViolation() {
    *g_nowhere = 1;
}

void CallThroughNullPointer() {
    g_nowhereToCall();
    // Work after the call keeps it a call, not a jump that a tail call would
    // make of it: the return address on the stack is this function's own.
    g_calls = g_calls + 1;
}

void RaiseFixtureException() {
    RaiseException(kFixtureExceptionCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

void OverflowStack() {
    RecurseWithLargeFrames(1);
}

void CommitFault(void (*fault)(), bool onOwnThread) {
    if (!onOwnThread) {
        fault();
        return;
    }
    HANDLE thread = CreateThread(nullptr, 0, FaultThread, reinterpret_cast<void*>(fault), 0, nullptr);
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}
