#pragma once

#include <windows.h>

// The process's unhandled-exception filter: has the dump writer thread write
// a minidump of the crashed thread into g_crashDumpFolder, and ends the
// process with exit code 9, with or without a dump.
LONG WINAPI CrashFilter(EXCEPTION_POINTERS* exception);

// Starts the thread that writes the dump when a crash comes. Without it a
// crash still ends the process with exit code 9, only without a dump.
void StartDumpWriter();

const UINT kCrashExitCode = 9;
