#include "scan/guarded_call.h"

#include <windows.h>

#if defined(_MSC_VER)

bool CallCatchingStructuredExceptions(GuardedFunction function, void* argument, DWORD* caughtCode) {
    DWORD code = 0;
    __try {
        function(argument);
    } __except (code = GetExceptionCode(), EXCEPTION_EXECUTE_HANDLER) {
        if (caughtCode) {
            *caughtCode = code;
        }
        return false;
    }
    return true;
}

#elif defined(__i386__)

// GCC has no __try on x86, so the guard is a hand-made SEH frame. The frame
// function pushes an exception registration record onto the thread's chain
// (fs:[0]) and calls the function. When an exception reaches the record, the
// handler does what a compiler's __except does: it unwinds every frame
// registered after the record (their own handlers see the unwind), then
// resumes in the frame function's exit with its stack and frame pointer,
// never returning to the dispatcher: the record is unlinked and the
// frame returns 1. Returning "continue execution" instead would fail for
// noncontinuable exceptions, a C++ throw among them. The x87 environment
// saved on entry is restored on both ways out, so a function stopped half-way
// leaves no values on the FPU stack. The record also carries where the
// handler stores the caught exception's code.

namespace {

struct SGuardRecord {
    SGuardRecord* next;
    void* handler;
    DWORD resumeFramePointer;
    DWORD* caughtCode;
};

}  // namespace

extern "C" {
int __cdecl GuardedCallFrame(GuardedFunction function, void* argument, DWORD* caughtCode);
[[noreturn]] void __cdecl GuardUnwindAndResume(EXCEPTION_RECORD* record, SGuardRecord* guard);
EXCEPTION_DISPOSITION __cdecl GuardExceptionHandler(EXCEPTION_RECORD* record, void* establisherFrame,
                                                    CONTEXT* context, void* dispatcherContext);
}

asm(R"(
    .text
    .globl _GuardedCallFrame
    .globl _GuardUnwindAndResume
_GuardedCallFrame:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    subl  $28, %esp
    fnstenv (%esp)
    fldenv  (%esp)
    pushl 16(%ebp)
    pushl %ebp
    pushl $_GuardExceptionHandler
    pushl %fs:0
    movl  %esp, %fs:0
    pushl 12(%ebp)
    call  *8(%ebp)
    addl  $4, %esp
    xorl  %eax, %eax
    jmp   1f
_GuardUnwindAndResume:
    movl  4(%esp), %ecx
    movl  8(%esp), %eax
    pushl %eax
    pushl $0
    pushl %ecx
    pushl $0
    pushl %eax
    call  _RtlUnwind@16
    popl  %eax
    movl  8(%eax), %ebp
    movl  %eax, %esp
    cld
    movl  $1, %eax
1:
    popl  %fs:0
    addl  $12, %esp
    fldenv (%esp)
    addl  $28, %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");

extern "C" EXCEPTION_DISPOSITION __cdecl GuardExceptionHandler(EXCEPTION_RECORD* record, void* establisherFrame,
                                                               CONTEXT*, void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) {
        return ExceptionContinueSearch;
    }
    SGuardRecord* guard = static_cast<SGuardRecord*>(establisherFrame);
    *guard->caughtCode = record->ExceptionCode;
    GuardUnwindAndResume(record, guard);
}

bool CallCatchingStructuredExceptions(GuardedFunction function, void* argument, DWORD* caughtCode) {
    DWORD code = 0;
    const bool returned = GuardedCallFrame(function, argument, &code) == 0;
    if (!returned && caughtCode) {
        *caughtCode = code;
    }
    return returned;
}

#else
#error "No structured exception guard for this compiler and platform"
#endif
