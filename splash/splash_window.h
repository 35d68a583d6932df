#pragma once

#include <windows.h>

// The splash window, or null when it could not be made.
extern HWND g_splashWindow;
// The premultiplied picture it shows; kept for the life of the process.
extern HBITMAP g_splashBitmap;
// The window whose monitor placed the splash.
extern HWND g_splashPlacementWindow;

// Shows the splash at the bottom-right of the work area of the monitor that
// holds placementWindow (the foreground window when null).
void ShowSplash(HINSTANCE instance, HWND placementWindow);

// Every point of the splash counts as its caption, so dragging moves it.
LRESULT CALLBACK SplashWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
