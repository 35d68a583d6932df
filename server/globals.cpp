#include "server/globals.h"

HANDLE g_inputHandle = nullptr;
HANDLE g_outputHandle = nullptr;
CRITICAL_SECTION g_crashLock;
Simple::CStringW g_crashDumpName;
Simple::CStringW g_crashDumpFolder;
ULONG_PTR g_gdiplusToken = 0;
