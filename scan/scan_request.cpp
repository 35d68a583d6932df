#include "scan/scan_request.h"

#include <windows.h>

#include <cwchar>

#include "crash/crash_filter.h"
#include "scan/audio_master_callback.h"
#include "scan/clap/clap_request.h"
#include "scan/file_version.h"
#include "scan/library_cache.h"
#include "scan/plugin_format.h"
#include "scan/plugin_library.h"
#include "scan/plugin_probe.h"
#include "scan/plugin_report.h"
#include "scan/vst3/vst3_request.h"
#include "server/channel.h"
#include "server/message_pump.h"
#include "server/parse_hex.h"

namespace {

// The request is a library path, optionally followed by ">" and the
// hexadecimal id of one sub-plugin of a shell.
void SplitRequest(const wchar_t* request, Simple::CStringW& path, int32_t& shellId) {
    const wchar_t* marker = std::wcschr(request, L'>');
    shellId = 0;
    if (!marker) {
        path = request;
        return;
    }
    path.Release();
    path.Insert(0, request, static_cast<int>(marker - request));
    if (!path.HasStorage()) {
        path = L"";
    }
    unsigned int id = 0;
    ParseHex(marker + 1, &id);
    shellId = static_cast<int32_t>(id);
}

// The library for the path: the cached one when the path is the same,
// otherwise freshly loaded. Null, with info.error set, when loading fails.
HMODULE GetLibrary(const Simple::CStringW& path, CPluginInfo& info, bool& reused) {
    reused = false;
    if (g_cachedLibrary && g_cachedLibraryPath == path) {
        LogInfo(L"Re-using previous library instance...\n");
        reused = true;
        return g_cachedLibrary;
    }
    if (g_cachedLibrary) {
        FreeCachedLibrary();
    }
    return LoadPluginLibrary(path, info.error);
}

void KeepOrFreeLibrary(HMODULE module, const Simple::CStringW& path, const CPluginInfo& info, bool reused) {
    if (info.shells.GetCount() > 0 || reused) {
        LogInfo(L"Keeping shell library loaded for now...\n");
        g_cachedLibrary = module;
        g_cachedLibraryPath = path;
        return;
    }
    LogInfo(L"Freeing library...\n");
    FreeLibrary(module);
    g_cachedLibrary = nullptr;
    g_cachedLibraryPath.Release();
}

void WriteScanOutcome(const CPluginInfo& info, bool scanned) {
    if (!scanned) {
        // The same text as the report's: empty, never "(null)", when the
        // message itself could not be allocated.
        LogError(L"%s\n", info.error.HasStorage() ? info.error.GetString() : L"");
    }
    WritePluginReport(info);
}

}  // namespace

bool ScanPlugin(const wchar_t* request, CPluginInfo& info) {
    LogInfo(L"Scanning plugin: '%s'\n", request);
    Simple::CStringW path;
    int32_t shellId = 0;
    SplitRequest(request, path, shellId);
    SetUnhandledExceptionFilter(CrashFilter);

    bool reused = false;
    HMODULE module = GetLibrary(path, info, reused);
    if (!module) {
        return false;
    }
    const Simple::CStringW fileVersion = ReadFileVersionText(path);
    SetUnhandledExceptionFilter(CrashFilter);
    ActivateSplashAndPump();

    g_currentShellId = shellId;
    const bool probed = ProbePlugin(module, info);
    g_currentShellId = 0;

    if (info.version.IsEmpty()) {
        info.version = fileVersion;
    }
    PumpWaitingMessages();
    KeepOrFreeLibrary(module, path, info, reused);
    LogInfo(L"Finished\n");
    return probed;
}

void HandleScanRequest(const wchar_t* request) {
    switch (FormatOfRequest(request)) {
        case EPluginFormat::Clap:
            HandleClapRequest(request);
            return;
        case EPluginFormat::Vst3:
            HandleVst3Request(request);
            return;
        case EPluginFormat::Vst2:
            break;
    }
    CPluginInfo info;
    const bool scanned = ScanPlugin(request, info);
    WriteScanOutcome(info, scanned);
}

void ReportDroppedRequest(const wchar_t* reason) {
    CPluginInfo info;
    info.error = reason;
    WriteScanOutcome(info, false);
}
