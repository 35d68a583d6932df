#include "scan/swallowed_fault.h"

#include "crash/crash_filter.h"
#include "crash/stack_guard.h"
#include "server/channel.h"

bool CallSwallowingFault(const wchar_t* call, GuardedFunction function, void* argument) {
    DWORD caughtCode = 0;
    const bool returned = CallCatchingStructuredExceptions(function, argument, &caughtCode);
    SetUnhandledExceptionFilter(CrashFilter);
    if (returned) {
        return true;
    }
    if (caughtCode == static_cast<DWORD>(STATUS_STACK_OVERFLOW)) {
        ArmStackGuard();
    }
    LogWarn(L"%s raised exception %.8X, ignoring\n", call, static_cast<unsigned>(caughtCode));
    return false;
}
