#pragma once

#include <windows.h>

#include <gdiplus.h>

#include <cstddef>

// Pixel logic of the splash picture on plain byte buffers. Destination pixels
// are 4 bytes: blue, green, red, alpha (the little-endian value 0xAARRGGBB).

// The colours of an indexed picture as GDI+ gives them (0xAARRGGBB each).
// Indices at or beyond count stand for transparent black.
struct SPaletteColours {
    const Gdiplus::ARGB* entries = nullptr;
    UINT count = 0;
};

// Converts one source row of width pixels in the given GDI+ format. A format
// without a converter leaves the destination row as it was.
void ConvertRow(Gdiplus::PixelFormat format, const BYTE* source, BYTE* destination, UINT width,
                const SPaletteColours& palette);

// Converts height source rows, the first at scan0 and each stride bytes after
// the one before (stride may be negative), into the pixel memory of a
// bottom-up 32-bit DIB: source row y lands in memory row height - 1 - y.
void ConvertRowsBottomUp(Gdiplus::PixelFormat format, const BYTE* scan0, INT stride, UINT width, UINT height,
                         BYTE* destination, const SPaletteColours& palette);

// Replaces blue, green and red of each pixel by colour * alpha / 255, rounded down.
void PremultiplyPixels(BYTE* pixels, size_t pixelCount);
