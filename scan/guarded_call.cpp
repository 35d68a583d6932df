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

#elif defined(__x86_64__)

// x64 has no frame chain: exceptions are dispatched through the unwind
// tables, which name a language handler per function. The frame function is
// a small assembly function whose unwind information names
// GuardExceptionHandler as its handler. When an exception reaches the frame,
// the handler does what a compiler's __except does: RtlUnwindEx unwinds every
// frame below it (their handlers see the unwind) and resumes the frame
// function at GuardResume with the frame's stack pointer and the callee-saved
// registers as the unwind restored them, returning 1. The dispatcher never
// gets an answer, so noncontinuable exceptions and C++ throws are caught like
// any other. The unwind carries a record of its own instead of the
// exception's: frames built by GCC take an unwind that carries their own C++
// exception for one they started themselves, and then unwind past the guard.
// The instruction after the call is no epilogue, which keeps the unwinder from
// taking the call's return address for one. The frame keeps where the caught
// code goes in the slot above the callee's home space, at a fixed offset from
// the establisher frame the handler receives.

namespace {

const size_t kCaughtCodeSlot = 32;

}  // namespace

extern "C" {
int GuardedCallFrame(GuardedFunction function, void* argument, DWORD* caughtCode);
void GuardResume();
EXCEPTION_DISPOSITION GuardExceptionHandler(EXCEPTION_RECORD* record, void* establisherFrame, CONTEXT* context,
                                            DISPATCHER_CONTEXT* dispatcherContext);
}

asm(R"(
    .text
    .globl GuardedCallFrame
    .globl GuardResume
    .def GuardedCallFrame; .scl 2; .type 32; .endef
    .seh_proc GuardedCallFrame
GuardedCallFrame:
    subq  $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    .seh_handler GuardExceptionHandler, @except
    movq  %r8, 32(%rsp)
    movq  %rcx, %rax
    movq  %rdx, %rcx
    call  *%rax
    xorl  %eax, %eax
GuardResume:
    addq  $40, %rsp
    ret
    .seh_endproc
)");

extern "C" EXCEPTION_DISPOSITION GuardExceptionHandler(EXCEPTION_RECORD* record, void* establisherFrame, CONTEXT*,
                                                       DISPATCHER_CONTEXT* dispatcherContext) {
    if (record->ExceptionFlags & EXCEPTION_UNWIND) {
        return ExceptionContinueSearch;
    }
    **reinterpret_cast<DWORD**>(static_cast<char*>(establisherFrame) + kCaughtCodeSlot) = record->ExceptionCode;
    RtlUnwindEx(establisherFrame, reinterpret_cast<void*>(&GuardResume), nullptr, reinterpret_cast<void*>(1),
                dispatcherContext->ContextRecord, dispatcherContext->HistoryTable);
    return ExceptionContinueSearch;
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
