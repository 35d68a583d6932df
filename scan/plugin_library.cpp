#include "scan/plugin_library.h"

#include "crash/crash_filter.h"
#include "scan/library_cache.h"
#include "server/channel.h"
#include "server/message_pump.h"
#include "simple/format.h"
#include "splash/splash_window.h"

HMODULE LoadPluginLibrary(const wchar_t* path, Simple::CStringW& error) {
    LogInfo(L"Loading library...\n");
    HMODULE module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        error = Simple::Format(L"Failed to load library, err=%i", static_cast<int>(GetLastError()));
    }
    return module;
}

void ActivateSplashAndPump() {
    // Without a splash there is nothing to activate; activating null would
    // deactivate whatever window is active.
    if (g_splashWindow) {
        SetActiveWindow(g_splashWindow);
    }
    PumpWaitingMessages();
}

bool ScanWholeModule(const wchar_t* path, ModuleProbe probe, void* context, Simple::CStringW& error) {
    SetUnhandledExceptionFilter(CrashFilter);
    if (g_cachedLibrary) {
        FreeCachedLibrary();
    }
    HMODULE module = LoadPluginLibrary(path, error);
    if (!module) {
        return false;
    }
    SetUnhandledExceptionFilter(CrashFilter);
    ActivateSplashAndPump();
    probe(module, context);
    SetUnhandledExceptionFilter(CrashFilter);
    PumpWaitingMessages();
    LogInfo(L"Freeing library...\n");
    FreeLibrary(module);
    LogInfo(L"Finished\n");
    return true;
}
