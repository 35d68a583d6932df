#pragma once

#include <windows.h>

// The process's unhandled-exception filter: starts a thread that writes a
// minidump of the crashed thread into g_crashDumpFolder, and ends the process
// with exit code 9, with or without a dump.
LONG WINAPI CrashFilter(EXCEPTION_POINTERS* exception);

const UINT kCrashExitCode = 9;
