#include "crash/crash_reporting.h"

#include "crash/crash_filter.h"
#include "crash/stack_guard.h"
#include "server/globals.h"

void StartCrashReporting() {
    InitializeCriticalSection(&g_crashLock);
    g_crashDumpName = L"VuziRoduzo";
    g_crashDumpName.Insert(-1, L"-x86");
    ArmStackGuard();
    StartDumpWriter();
    SetUnhandledExceptionFilter(CrashFilter);
}
