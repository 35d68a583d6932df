#include "splash/splash_window.h"

// TEMPORARY: the splash window is not built yet.
HWND g_splashWindow = nullptr;

void ShowSplash(HINSTANCE, HWND) {}
