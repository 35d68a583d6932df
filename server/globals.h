#pragma once

#include <windows.h>

#include "simple/string.h"

// Process-wide values set at start-up.
extern HANDLE g_inputHandle;            // requests are read from here
extern HANDLE g_outputHandle;           // every byte for the host goes here
extern CRITICAL_SECTION g_crashLock;    // serialises the crash filter
extern Simple::CStringW g_crashDumpName;    // "VuziRoduzo-x86" or "VuziRoduzo-x64"
extern Simple::CStringW g_crashDumpFolder;  // empty: no dumps
extern ULONG_PTR g_gdiplusToken;
