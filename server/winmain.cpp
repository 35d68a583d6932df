#include <windows.h>

#include <shellapi.h>
#include <gdiplus.h>

#include "crash/crash_reporting.h"
#include "scan/library_cache.h"
#include "server/channel.h"
#include "server/command_line.h"
#include "server/globals.h"
#include "server/platform.h"
#include "server/request_loop.h"
#include "splash/splash_window.h"

namespace {

// Returns the parsed input handle value, before the standard-handle default:
// it alone chooses between request mode and message-loop mode.
unsigned int StartUp(HINSTANCE instance) {
    StartCrashReporting();

    int argumentCount = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &argumentCount);
    const SCommandLine commandLine = ParseCommandLine(argumentCount, arguments);

    Gdiplus::GdiplusStartupInput gdiplusInput;
    Gdiplus::GdiplusStartup(&g_gdiplusToken, &gdiplusInput, nullptr);

    g_inputHandle = commandLine.inputHandle ? reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(commandLine.inputHandle))
                                            : GetStdHandle(STD_INPUT_HANDLE);
    g_outputHandle = commandLine.outputHandle
                         ? reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(commandLine.outputHandle))
                         : GetStdHandle(STD_OUTPUT_HANDLE);

    ShowSplash(instance, reinterpret_cast<HWND>(static_cast<UINT_PTR>(commandLine.placementWindow)));
    LogInfo(L"%s\n", kServerTitle);
    return commandLine.inputHandle;
}

void ShutDown() {
    if (g_cachedLibrary) {
        FreeCachedLibrary();
    }
    DestroyWindow(g_splashWindow);
    Gdiplus::GdiplusShutdown(g_gdiplusToken);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (StartUp(instance) != 0) {
        RunRequestLoop();
    } else {
        RunMessageLoop();
    }
    ShutDown();
    return 0;
}
