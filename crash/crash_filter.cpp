#include "crash/crash_filter.h"

#include <dbghelp.h>

#include "server/globals.h"
#include "simple/format.h"
#include "simple/module_export.h"

namespace {

const int kDumpPathSize = 260;

// Set under g_crashLock by the first thread that goes on to write a dump.
bool g_dumpStarted = false;

typedef BOOL(WINAPI* MiniDumpWriteDumpFunction)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                                 PMINIDUMP_EXCEPTION_INFORMATION,
                                                 PMINIDUMP_USER_STREAM_INFORMATION,
                                                 PMINIDUMP_CALLBACK_INFORMATION);

// Looked up only now: a process that never crashes never loads the library.
MiniDumpWriteDumpFunction FindMiniDumpWriteDump() {
    HMODULE dbghelp = LoadLibraryW(L"DbgHelp.dll");
    if (!dbghelp) {
        return nullptr;
    }
    return Simple::LookupExport<MiniDumpWriteDumpFunction>(dbghelp, "MiniDumpWriteDump");
}

void WriteDump(MiniDumpWriteDumpFunction writeDump, EXCEPTION_POINTERS* exception) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t path[kDumpPathSize];
    // A folder too long for the buffer gives no path, and so no dump.
    if (Simple::FormatToBuffer(path, kDumpPathSize, L"%s\\%s-%.4i-%.2i-%.2i-%.2i-%.2i-%.2i.mdmp",
                               g_crashDumpFolder.GetString(), g_crashDumpName.GetString(), now.wYear,
                               now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond) < 0) {
        return;
    }
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    MINIDUMP_EXCEPTION_INFORMATION information;
    information.ThreadId = GetCurrentThreadId();
    information.ExceptionPointers = exception;
    information.ClientPointers = FALSE;
    writeDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, &information, nullptr, nullptr);
    CloseHandle(file);
}

}  // namespace

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* exception) {
    if (g_crashDumpFolder.IsEmpty()) {
        TerminateProcess(GetCurrentProcess(), kCrashExitCode);
    }
    EnterCriticalSection(&g_crashLock);
    // A thread that crashed while another one was writing the dump finds the
    // process already ending: a second dump would cut the first one short or
    // replace it.
    if (!g_dumpStarted) {
        MiniDumpWriteDumpFunction writeDump = FindMiniDumpWriteDump();
        if (!writeDump) {
            LeaveCriticalSection(&g_crashLock);
            return EXCEPTION_CONTINUE_SEARCH;
        }
        g_dumpStarted = true;
        WriteDump(writeDump, exception);
    }
    LeaveCriticalSection(&g_crashLock);
    TerminateProcess(GetCurrentProcess(), kCrashExitCode);
    return EXCEPTION_EXECUTE_HANDLER;
}
