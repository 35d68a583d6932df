#include "scan/guarded_call.h"

#include <windows.h>

#if defined(_MSC_VER)

bool CallCatchingStructuredExceptions(GuardedFunction function, void* argument) {
    __try {
        function(argument);
    } __except (EXCEPTION_EXECUTE_HANDLER) {
        return false;
    }
    return true;
}

#elif defined(__i386__)

// GCC has no __try on x86, so the guard is a hand-made SEH frame. The frame
// function pushes an exception registration record onto the thread's chain
// (fs:[0]) and calls the function. When an exception reaches the record, the
// handler points the faulting context at GuardResume with the stack and frame
// pointer of the frame function, and execution continues there: the record is
// unlinked and the frame returns 1. The x87 environment saved on entry is
// restored on both ways out, so a function stopped half-way leaves no values
// on the FPU stack.

namespace {

struct SGuardRecord {
    SGuardRecord* next;
    void* handler;
    DWORD resumeFramePointer;
};

}  // namespace

extern "C" {
int __cdecl GuardedCallFrame(GuardedFunction function, void* argument);
void GuardResume();
EXCEPTION_DISPOSITION __cdecl GuardExceptionHandler(EXCEPTION_RECORD* record, void* establisherFrame,
                                                    CONTEXT* context, void* dispatcherContext);
}

asm(R"(
    .text
    .globl _GuardedCallFrame
    .globl _GuardResume
_GuardedCallFrame:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    subl  $28, %esp
    fnstenv (%esp)
    fldenv  (%esp)
    pushl %ebp
    pushl $_GuardExceptionHandler
    pushl %fs:0
    movl  %esp, %fs:0
    pushl 12(%ebp)
    call  *8(%ebp)
    addl  $4, %esp
    xorl  %eax, %eax
    jmp   1f
_GuardResume:
    cld
    movl  $1, %eax
1:
    popl  %fs:0
    addl  $8, %esp
    fldenv (%esp)
    addl  $28, %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");

extern "C" EXCEPTION_DISPOSITION __cdecl GuardExceptionHandler(EXCEPTION_RECORD* record, void* establisherFrame,
                                                               CONTEXT* context, void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) {
        return ExceptionContinueSearch;
    }
    const SGuardRecord* guard = static_cast<const SGuardRecord*>(establisherFrame);
    context->Esp = reinterpret_cast<DWORD>(guard);
    context->Ebp = guard->resumeFramePointer;
    context->Eip = reinterpret_cast<DWORD>(&GuardResume);
    return ExceptionContinueExecution;
}

bool CallCatchingStructuredExceptions(GuardedFunction function, void* argument) {
    return GuardedCallFrame(function, argument) == 0;
}

#else
#error "No structured exception guard for this compiler and platform"
#endif
