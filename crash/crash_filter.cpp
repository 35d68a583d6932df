#include "crash/crash_filter.h"

#include <dbghelp.h>

#include "server/globals.h"
#include "simple/format.h"
#include "simple/module_export.h"

namespace {

const int kDumpPathSize = 260;

// How long a crashed thread waits for its dump before it ends the process
// without one: the writer may be stuck on a lock the crashed thread holds.
const DWORD kDumpWaitMilliseconds = 20000;

// Set under g_crashLock by the first thread that hands a crash over.
bool g_dumpStarted = false;

// What a crashed thread hands the writer thread. The crashed thread may have
// little stack left, so all it does is fill these, start the writer and wait.
DWORD g_dumpWriterThreadId = 0;
EXCEPTION_POINTERS* g_crashException = nullptr;
DWORD g_crashThreadId = 0;

typedef BOOL(WINAPI* SymInitializeFunction)(HANDLE, PCWSTR, BOOL);
typedef BOOL(WINAPI* MiniDumpWriteDumpFunction)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                                 PMINIDUMP_EXCEPTION_INFORMATION,
                                                 PMINIDUMP_USER_STREAM_INFORMATION,
                                                 PMINIDUMP_CALLBACK_INFORMATION);

// Some debug-help libraries (Wine's) meet a process they do not know yet by
// loading the symbols of every module, and then copy the unwind tables of
// every module into an x64 dump: seconds per dump, which a crashed server may
// not have. Known to the library without its modules, the process is dumped
// with what a minidump needs (threads, stacks, module list, exception) only.
void IntroduceProcessWithoutModules(HMODULE dbghelp) {
    if (auto initialize = Simple::LookupExport<SymInitializeFunction>(dbghelp, "SymInitializeW")) {
        initialize(GetCurrentProcess(), nullptr, FALSE);
    }
}

// Looked up only now: a process that never crashes never loads the library.
MiniDumpWriteDumpFunction FindMiniDumpWriteDump() {
    HMODULE dbghelp = LoadLibraryW(L"DbgHelp.dll");
    if (!dbghelp) {
        return nullptr;
    }
    IntroduceProcessWithoutModules(dbghelp);
    return Simple::LookupExport<MiniDumpWriteDumpFunction>(dbghelp, "MiniDumpWriteDump");
}

void WriteDump(MiniDumpWriteDumpFunction writeDump, EXCEPTION_POINTERS* exception, DWORD threadId) {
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
    information.ThreadId = threadId;
    information.ExceptionPointers = exception;
    information.ClientPointers = FALSE;
    writeDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, &information, nullptr, nullptr);
    CloseHandle(file);
}

DWORD WINAPI DumpWriterThread(void*) {
    if (MiniDumpWriteDumpFunction writeDump = FindMiniDumpWriteDump()) {
        WriteDump(writeDump, g_crashException, g_crashThreadId);
    }
    return 0;
}

// The writer thread is started only when a crash comes: under Wine every
// system call of a process with a second thread costs more (a shared file
// table, locked cancellation checks), and a scan makes thousands of them.
// It starts suspended, so that a crash of its own is known as the writer's.
HANDLE StartDumpWriterThread() {
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, DumpWriterThread, nullptr, CREATE_SUSPENDED, &threadId);
    if (thread) {
        g_dumpWriterThreadId = threadId;
        ResumeThread(thread);
    }
    return thread;
}

// The dump is written by the writer thread while the crashed thread waits, so
// that the dump shows the crashed thread as it stopped.
void HandOverToDumpWriter(EXCEPTION_POINTERS* exception) {
    g_crashException = exception;
    g_crashThreadId = GetCurrentThreadId();
    HANDLE writer = StartDumpWriterThread();
    if (writer) {
        WaitForSingleObject(writer, kDumpWaitMilliseconds);
        CloseHandle(writer);
    }
}

}  // namespace

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* exception) {
    // The writer itself crashing cannot wait for itself.
    if (g_crashDumpFolder.IsEmpty() || GetCurrentThreadId() == g_dumpWriterThreadId) {
        TerminateProcess(GetCurrentProcess(), kCrashExitCode);
    }
    EnterCriticalSection(&g_crashLock);
    // A thread that crashed while another one's dump was being written finds
    // the process already ending: a second dump would cut the first one short
    // or replace it.
    if (!g_dumpStarted) {
        g_dumpStarted = true;
        HandOverToDumpWriter(exception);
    }
    LeaveCriticalSection(&g_crashLock);
    TerminateProcess(GetCurrentProcess(), kCrashExitCode);
    return EXCEPTION_EXECUTE_HANDLER;
}
