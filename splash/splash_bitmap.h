#pragma once

#include <windows.h>

#include <gdiplus.h>

// The splash picture (PNG resource 101 of the module) as a premultiplied,
// bottom-up 32-bit DIB section that the caller owns; null on any failure.
// GDI+ must be started.
HBITMAP LoadSplashBitmap(HINSTANCE instance);

// A new bottom-up 32-bit DIB section with the decoded bitmap's pixels in
// straight alpha; null on failure.
HBITMAP BitmapToDib(Gdiplus::Bitmap& bitmap);
