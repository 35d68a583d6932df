#pragma once

#include <windows.h>

// The process's unhandled-exception filter: writes a minidump into
// g_crashDumpFolder and ends the process with exit code 9.
LONG WINAPI CrashFilter(EXCEPTION_POINTERS* exception);

const UINT kCrashExitCode = 9;
