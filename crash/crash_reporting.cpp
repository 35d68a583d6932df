#include "crash/crash_reporting.h"

#include "crash/crash_filter.h"
#include "server/globals.h"
#include "server/platform.h"

void StartCrashReporting() {
    InitializeCriticalSection(&g_crashLock);
    g_crashDumpName = kDumpName;
    SetUnhandledExceptionFilter(CrashFilter);
}
