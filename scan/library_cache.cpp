#include "scan/library_cache.h"

#include "server/channel.h"

HMODULE g_cachedLibrary = nullptr;
Simple::CStringW g_cachedLibraryPath;

void FreeCachedLibrary() {
    LogInfo(L"Freeing cached library...\n");
    FreeLibrary(g_cachedLibrary);
    g_cachedLibrary = nullptr;
    g_cachedLibraryPath.Release();
    LogInfo(L"Freed\n");
}
