/*
 * Builds the splash picture: a premultiplied 32-bit bottom-up DIB decoded from PNG resource 101.
 * LoadSplashBitmap opens a stream over a copy of the resource and lets GDI+ decode it. BitmapToDib
 * creates the DIB, zeroes it, reads the palette of indexed pictures, locks the decoded pixels in
 * their own format and converts them row by row. The pixels are then premultiplied, and any
 * failure along the way yields a null handle.
 */
#include "splash/splash_bitmap.h"

#include <cstddef>
#include <cstring>

#include "splash/pixel_rows.h"

namespace {

const WORD kPictureId = 101;
const UINT kMostPaletteEntries = 256;

// A stream over a copy of the PNG resource that frees the copy when released;
// null when the resource is missing or empty or memory runs out.
IStream* OpenPictureStream(HINSTANCE instance) {
    HRSRC resource = FindResourceW(instance, MAKEINTRESOURCEW(kPictureId), L"PNG");
    if (!resource) {
        return nullptr;
    }
    HGLOBAL loaded = LoadResource(instance, resource);
    const DWORD size = SizeofResource(instance, resource);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes || size == 0) {
        return nullptr;
    }
    // CreateStreamOnHGlobal needs memory from GlobalAlloc, so the resource bytes are copied into
    // such a block.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    void* copy = block ? GlobalLock(block) : nullptr;
    if (!copy) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(copy, bytes, size);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    // With TRUE, releasing the stream also frees the block.
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)) || !stream) {
        // The stream never took the block over.
        GlobalFree(block);
        return nullptr;
    }
    return stream;
}

// Keeps the DIB section's size within what its 32-bit byte count can hold.
bool FitsDibSection(UINT width, UINT height) {
    // 65536 by 8192 pixels needs 2^31 bytes, one more than allowed, so it is refused.
    return width > 0 && height > 0 && static_cast<unsigned long long>(width) * height * 4 <= 0x7FFFFFFFull;
}

HBITMAP CreateBottomUpDib(UINT width, UINT height, void** pixels) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    // A positive height makes the DIB bottom-up.
    info.bmiHeader.biHeight = static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    *pixels = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, pixels, nullptr, 0);
    // A DIB without pixel memory is deleted, so callers never get a handle without bits.
    if (dib && !*pixels) {
        DeleteObject(dib);
        return nullptr;
    }
    return dib;
}

// Room for a GDI+ palette of the most entries an indexed format can use.
struct SPaletteBuffer {
    // Aligned so that the bytes can be viewed as a ColorPalette; 256 entries cover the largest
    // indexed format, 8 bits.
    alignas(Gdiplus::ColorPalette) BYTE bytes[offsetof(Gdiplus::ColorPalette, Entries) +
                                              kMostPaletteEntries * sizeof(Gdiplus::ARGB)];
};

// The bitmap's palette; no colours when GDI+ has none or one too large.
SPaletteColours ReadPalette(Gdiplus::Bitmap& bitmap, SPaletteBuffer* buffer) {
    SPaletteColours colours;
    const INT size = bitmap.GetPaletteSize();
    // Sizes smaller than the palette header, or larger than the buffer, give no colours.
    if (size < static_cast<INT>(offsetof(Gdiplus::ColorPalette, Entries)) ||
        size > static_cast<INT>(sizeof(buffer->bytes))) {
        return colours;
    }
    Gdiplus::ColorPalette* palette = reinterpret_cast<Gdiplus::ColorPalette*>(buffer->bytes);
    if (bitmap.GetPalette(palette, size) != Gdiplus::Ok) {
        return colours;
    }
    // Count is clamped to the entries that size holds: a size of the header plus 64 bytes gives
    // room for 16.
    const UINT room = (static_cast<UINT>(size) - offsetof(Gdiplus::ColorPalette, Entries)) / sizeof(Gdiplus::ARGB);
    colours.entries = palette->Entries;
    colours.count = palette->Count < room ? palette->Count : room;
    return colours;
}

void PremultiplyDib(HBITMAP dib) {
    DIBSECTION section = {};
    if (GetObjectW(dib, sizeof(section), &section) == 0 || !section.dsBm.bmBits) {
        return;
    }
    // For 32-bit rows bmWidthBytes is four bytes per pixel, so this is width times height.
    const long long pixelCount = static_cast<long long>(section.dsBm.bmWidthBytes) * section.dsBm.bmHeight / 4;
    if (pixelCount > 0) {
        PremultiplyPixels(static_cast<BYTE*>(section.dsBm.bmBits), static_cast<size_t>(pixelCount));
    }
}

}  // namespace

HBITMAP BitmapToDib(Gdiplus::Bitmap& bitmap) {
    const Gdiplus::PixelFormat format = bitmap.GetPixelFormat();
    const UINT width = bitmap.GetWidth();
    const UINT height = bitmap.GetHeight();
    if (!FitsDibSection(width, height)) {
        return nullptr;
    }
    void* pixels = nullptr;
    HBITMAP dib = CreateBottomUpDib(width, height, &pixels);
    if (!dib) {
        return nullptr;
    }
    SPaletteBuffer paletteBuffer;
    SPaletteColours palette;
    // Only indexed formats read a palette; all others keep an empty one.
    if (format & PixelFormatIndexed) {
        palette = ReadPalette(bitmap, &paletteBuffer);
    }
    // Zeroed first, so a format ConvertRow skips, or a null Scan0, leaves transparent black.
    std::memset(pixels, 0, static_cast<size_t>(width) * height * 4);

    const Gdiplus::Rect whole(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    Gdiplus::BitmapData locked = {};
    // Locked in the bitmap's own format, so the rows arrive in the layout ConvertRow expects for
    // that format; on failure the DIB is deleted.
    if (bitmap.LockBits(&whole, Gdiplus::ImageLockModeRead, format, &locked) != Gdiplus::Ok) {
        DeleteObject(dib);
        return nullptr;
    }
    if (locked.Scan0) {
        ConvertRowsBottomUp(format, static_cast<const BYTE*>(locked.Scan0), locked.Stride, width, height,
                            static_cast<BYTE*>(pixels), palette);
    }
    bitmap.UnlockBits(&locked);
    return dib;
}

HBITMAP LoadSplashBitmap(HINSTANCE instance) {
    IStream* stream = OpenPictureStream(instance);
    if (!stream) {
        return nullptr;
    }
    Gdiplus::Bitmap decoded(stream);
    // A failed decode gives no DIB.
    HBITMAP dib = decoded.GetLastStatus() == Gdiplus::Ok ? BitmapToDib(decoded) : nullptr;
    // The reference from OpenPictureStream is dropped on every path once decoding is done.
    stream->Release();
    if (dib) {
        // Conversion writes colour and alpha unscaled, so premultiplying comes last.
        PremultiplyDib(dib);
    }
    return dib;
}
