#pragma once

#include <windows.h>

// The splash window, or null when it could not be made.
extern HWND g_splashWindow;

// Shows the splash at the bottom-right of the work area of the monitor that
// holds placementWindow (the foreground window when null).
void ShowSplash(HINSTANCE instance, HWND placementWindow);
