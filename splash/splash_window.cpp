/*
 * Shows the module's splash picture as a borderless, always-on-top layered window near the
 * bottom-right corner of a chosen monitor. ShowSplash fixes the placement window, loads the
 * picture into g_splashBitmap and reads its size, and stops early when there is no picture. It
 * then registers the class, creates a window the size of the picture and hands the pixels to
 * PaintSplash. SplashWindowProc makes every point of the window a drag handle, and the three
 * globals keep the window, picture and placement window afterwards.
 */
#include "splash/splash_window.h"

#include "splash/splash_bitmap.h"

HWND g_splashWindow = nullptr;
HBITMAP g_splashBitmap = nullptr;
HWND g_splashPlacementWindow = nullptr;

namespace {

const wchar_t kClassName[] = L"DevoradirVuziRoduzo";
const wchar_t kTitle[] = L"Devoradir Scan Server";
const int kCornerMargin = 10;

// Bottom-right of the work area of the monitor nearest to the window, or of
// the primary screen when no monitor is found.
POINT FindCorner(HWND placementWindow) {
    // MONITOR_DEFAULTTONEAREST picks a monitor even when the window lies off every screen. The
    // work area leaves out the taskbar, so the splash does not sit under it.
    HMONITOR monitor = MonitorFromWindow(placementWindow, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (monitor && GetMonitorInfoW(monitor, &info)) {
        return {info.rcWork.right, info.rcWork.bottom};
    }
    return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

void RegisterSplashClass(HINSTANCE instance) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = SplashWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);
}

// A layered window keeps what it is given once: no WM_PAINT handling needed.
void PaintSplash(HWND window, SIZE size) {
    HDC display = CreateDCW(L"display", nullptr, nullptr, nullptr);
    HDC memory = CreateCompatibleDC(display);
    HGDIOBJ previous = SelectObject(memory, g_splashBitmap);
    POINT sourceOrigin = {0, 0};
    // Constant alpha 255 with AC_SRC_ALPHA blends by each pixel's own alpha, which is why the
    // bitmap must hold premultiplied pixels.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // The null destination point leaves the window where CreateWindowExW placed it; only the size
    // and pixels are set here.
    UpdateLayeredWindow(window, nullptr, nullptr, &size, memory, &sourceOrigin, 0, &blend, ULW_ALPHA);
    // The old bitmap goes back before DeleteDC, so the DC is not deleted with the splash bitmap
    // still selected into it.
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteDC(display);
}

}  // namespace

LRESULT CALLBACK SplashWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCHITTEST) {
        // Answering HTCAPTION everywhere lets the system move the window on a drag, with no mouse
        // handling of its own.
        return HTCAPTION;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void ShowSplash(HINSTANCE instance, HWND placementWindow) {
    g_splashPlacementWindow = placementWindow ? placementWindow : GetForegroundWindow();
    g_splashBitmap = LoadSplashBitmap(instance);
    BITMAP picture = {};
    if (!g_splashBitmap || GetObjectW(g_splashBitmap, sizeof(picture), &picture) == 0) {
        // Without a picture there is nothing to show; the server runs on without it.
        return;
    }
    const SIZE size = {picture.bmWidth, picture.bmHeight};
    // Example: a 400 by 300 picture on a work area ending at (1920, 1040) gets its top-left at
    // (1920 - 400 - 10, 1040 - 300 - 10) = (1510, 730).
    const POINT corner = FindCorner(g_splashPlacementWindow);

    RegisterSplashClass(instance);
    // WS_EX_TOOLWINDOW keeps the splash off the taskbar, and WS_EX_TOPMOST keeps it above other
    // windows.
    g_splashWindow = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, kTitle,
                                     WS_POPUP | WS_VISIBLE, corner.x - size.cx - kCornerMargin,
                                     corner.y - size.cy - kCornerMargin, size.cx, size.cy, GetDesktopWindow(),
                                     nullptr, nullptr, nullptr);
    // When creation fails, g_splashWindow stays null while g_splashBitmap still holds the loaded
    // picture.
    if (!g_splashWindow) {
        return;
    }
    PaintSplash(g_splashWindow, size);
    SetActiveWindow(g_splashWindow);
}
