#include "crash/crash_reporting.h"

#include "crash/crash_filter.h"
#include "crash/stack_guard.h"
#include "server/globals.h"
#include "server/platform.h"

void StartCrashReporting() {
    InitializeCriticalSection(&g_crashLock);
    g_crashDumpName = kDumpName;
    ArmStackGuard();
    SetUnhandledExceptionFilter(CrashFilter);
}
