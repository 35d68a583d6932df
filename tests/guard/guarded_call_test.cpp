#include "scan/guarded_call.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>

#if defined(__x86_64__)

// On x64 a frame's handler is named by the unwind tables: here a small frame
// function whose handler notes the unwind, as compilers make for __finally
// blocks and destructors.
extern "C" {
void CallInsideFrameWithHandler(void* function);
EXCEPTION_DISPOSITION InnerFrameHandler(EXCEPTION_RECORD* record, void*, CONTEXT*, void*);
}

asm(R"(
    .text
    .def CallInsideFrameWithHandler; .scl 2; .type 32; .endef
    .seh_proc CallInsideFrameWithHandler
CallInsideFrameWithHandler:
    subq  $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    .seh_handler InnerFrameHandler, @unwind
    movq  %rcx, %rax
    xorl  %ecx, %ecx
    call  *%rax
    nop
    addq  $40, %rsp
    ret
    .seh_endproc
)");

bool g_innerFrameUnwound = false;  // outside the unnamed namespace, like the handler

extern "C" EXCEPTION_DISPOSITION InnerFrameHandler(EXCEPTION_RECORD* record, void*, CONTEXT*, void*) {
    if (record->ExceptionFlags & EXCEPTION_UNWINDING) {
        g_innerFrameUnwound = true;
    }
    return ExceptionContinueSearch;
}

#endif

namespace {

int g_calls = 0;
bool g_filterReached = false;

LONG WINAPI RecordingFilter(EXCEPTION_POINTERS*) {
    g_filterReached = true;
    return EXCEPTION_EXECUTE_HANDLER;
}

void ReturnNormally(void* argument) {
    ++g_calls;
    *static_cast<int*>(argument) = 42;
}

void ReadFromNull(void*) {
    ++g_calls;
    volatile int* nowhere = nullptr;
    (void)*nowhere;
    ++g_calls;
}

void WriteToNull(void*) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

void RaiseSoftwareException(void*) {
    RaiseException(0xE0001234, 0, 0, nullptr);
}

void RaiseNoncontinuable(void*) {
    RaiseException(0xE0005678, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

void DivideByZero(void* argument) {
    volatile int zero = *static_cast<int*>(argument) - 42;
    *static_cast<int*>(argument) = 100 / zero;
}

// Deep recursion using callee-saved registers and the FPU, stopped half-way.
__attribute__((noinline)) void FaultDeep(int depth) {
    volatile double value = depth * 1.5;
    if (depth == 0) {
        volatile int* nowhere = nullptr;
        *nowhere = static_cast<int>(value);
        return;
    }
    FaultDeep(depth - 1);
    value += 1.0;
}

void FaultDeepFromHere(void*) {
    FaultDeep(200);
}

// What a compiler makes of a C++ throw: a noncontinuable software exception.
const DWORD kCxxExceptionCode = 0xE06D7363;

void ThrowLikeCxx(void*) {
    RaiseException(kCxxExceptionCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

LONG g_noncontinuableFaults = 0;

LONG CALLBACK CountNoncontinuableFaults(EXCEPTION_POINTERS* pointers) {
    if (pointers->ExceptionRecord->ExceptionCode == STATUS_NONCONTINUABLE_EXCEPTION) {
        ++g_noncontinuableFaults;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void GuardInside(void* argument) {
    *static_cast<bool*>(argument) = CallCatchingStructuredExceptions(WriteToNull, nullptr);
    WriteToNull(nullptr);
}

TEST(GuardedCall, ReturnsTrueWhenTheFunctionReturns) {
    int value = 0;
    g_calls = 0;
    EXPECT_TRUE(CallCatchingStructuredExceptions(ReturnNormally, &value));
    EXPECT_EQ(42, value);
    EXPECT_EQ(1, g_calls);
}

TEST(GuardedCall, CatchesAndDropsEveryKindOfStructuredException) {
    SetUnhandledExceptionFilter(RecordingFilter);
    int fortyTwo = 42;
    struct {
        const char* name;
        GuardedFunction function;
        void* argument;
        DWORD code;
    } cases[] = {
        {"read access violation", ReadFromNull, nullptr, EXCEPTION_ACCESS_VIOLATION},
        {"write access violation", WriteToNull, nullptr, EXCEPTION_ACCESS_VIOLATION},
        {"software exception", RaiseSoftwareException, nullptr, 0xE0001234},
        {"noncontinuable software exception", RaiseNoncontinuable, nullptr, 0xE0005678},
        {"C++ throw", ThrowLikeCxx, nullptr, kCxxExceptionCode},
        {"integer division by zero", DivideByZero, &fortyTwo, EXCEPTION_INT_DIVIDE_BY_ZERO},
        {"fault deep down a call chain", FaultDeepFromHere, nullptr, EXCEPTION_ACCESS_VIOLATION},
    };
    for (const auto& c : cases) {
        g_calls = 0;
        DWORD caught = 0;
        EXPECT_FALSE(CallCatchingStructuredExceptions(c.function, c.argument, &caught)) << c.name;
        EXPECT_EQ(c.code, caught) << c.name;
        EXPECT_FALSE(CallCatchingStructuredExceptions(c.function, c.argument)) << c.name << ", no code asked for";
    }
    EXPECT_FALSE(g_filterReached);
    SetUnhandledExceptionFilter(nullptr);
}

TEST(GuardedCall, LeavesTheCaughtCodeAloneWhenTheFunctionReturns) {
    int value = 0;
    DWORD caught = 7;
    EXPECT_TRUE(CallCatchingStructuredExceptions(ReturnNormally, &value, &caught));
    EXPECT_EQ(7u, caught);
}

TEST(GuardedCall, UnwindsInsteadOfContinuingANoncontinuableException) {
    // Continuing a noncontinuable exception raises another one, and another,
    // until the stack runs out.
    PVOID counter = AddVectoredExceptionHandler(1, CountNoncontinuableFaults);
    g_noncontinuableFaults = 0;
    EXPECT_FALSE(CallCatchingStructuredExceptions(ThrowLikeCxx, nullptr));
    RemoveVectoredExceptionHandler(counter);
    EXPECT_EQ(0, g_noncontinuableFaults);
}

TEST(GuardedCall, StopsTheFunctionAtTheFault) {
    g_calls = 0;
    EXPECT_FALSE(CallCatchingStructuredExceptions(ReadFromNull, nullptr));
    EXPECT_EQ(1, g_calls);
}

TEST(GuardedCall, CallerStateSurvivesAFault) {
    // Values the compiler keeps in callee-saved registers across the call
    // must be intact afterwards, and the stack must come back balanced, many
    // times over.
    volatile double sum = 0.0;
    int faults = 0;
    for (int i = 0; i < 1000; ++i) {
        const double before = sum;
        faults += CallCatchingStructuredExceptions(FaultDeepFromHere, nullptr) ? 0 : 1;
        sum = before + 0.5;
    }
    EXPECT_EQ(1000, faults);
    EXPECT_DOUBLE_EQ(500.0, sum);
}

TEST(GuardedCall, GuardsNest) {
    bool innerResult = true;
    EXPECT_FALSE(CallCatchingStructuredExceptions(GuardInside, &innerResult));
    EXPECT_FALSE(innerResult);

    int value = 0;
    EXPECT_TRUE(CallCatchingStructuredExceptions(ReturnNormally, &value));
}

// Code between the guard and the fault has frames of its own that must see
// the unwind, as plug-in code has for its __finally blocks and destructors.
// How such a frame is found differs by machine.
#if defined(__i386__)

// A frame that the guarded function registers of its own, as plug-in code
// does for its __finally blocks and destructors.
struct SInnerFrame {
    SInnerFrame* next;
    void* handler;
};

bool g_innerFrameUnwound = false;

EXCEPTION_DISPOSITION __cdecl InnerFrameHandler(EXCEPTION_RECORD* record, void*, CONTEXT*, void*) {
    if (record->ExceptionFlags & EXCEPTION_UNWINDING) {
        g_innerFrameUnwound = true;
    }
    return ExceptionContinueSearch;
}

NT_TIB* ThreadInformation() {
    return reinterpret_cast<NT_TIB*>(NtCurrentTeb());
}

void FaultInsideOwnFrame(void*) {
    SInnerFrame frame;
    frame.next = reinterpret_cast<SInnerFrame*>(ThreadInformation()->ExceptionList);
    frame.handler = reinterpret_cast<void*>(&InnerFrameHandler);
    ThreadInformation()->ExceptionList = reinterpret_cast<EXCEPTION_REGISTRATION_RECORD*>(&frame);
    ThrowLikeCxx(nullptr);
}

TEST(GuardedCall, FramesOfTheFunctionSeeTheUnwindAndLeaveTheChain) {
    EXCEPTION_REGISTRATION_RECORD* chainBefore = ThreadInformation()->ExceptionList;
    g_innerFrameUnwound = false;
    EXPECT_FALSE(CallCatchingStructuredExceptions(FaultInsideOwnFrame, nullptr));
    EXPECT_TRUE(g_innerFrameUnwound);
    EXPECT_EQ(chainBefore, ThreadInformation()->ExceptionList);
}

#elif defined(__x86_64__)

TEST(GuardedCall, FramesOfTheFunctionSeeTheUnwind) {
    const struct {
        const char* name;
        GuardedFunction function;
    } cases[] = {
        {"access violation", WriteToNull},
        {"C++ throw", ThrowLikeCxx},
    };
    for (const auto& c : cases) {
        g_innerFrameUnwound = false;
        EXPECT_FALSE(CallCatchingStructuredExceptions(CallInsideFrameWithHandler, reinterpret_cast<void*>(c.function)))
            << c.name;
        EXPECT_TRUE(g_innerFrameUnwound) << c.name;
    }
}

// GCC's own C++ exceptions travel as structured exceptions on x64.
__attribute__((noinline)) void ThrowFromGcc(void*) {
    throw std::runtime_error("thrown through the guard");
}

TEST(GuardedCall, CatchesACxxThrowOfThisCompiler) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(CallCatchingStructuredExceptions(ThrowFromGcc, nullptr));
    }
    int value = 0;
    EXPECT_TRUE(CallCatchingStructuredExceptions(ReturnNormally, &value));
    EXPECT_EQ(42, value);
}

#endif

}  // namespace
