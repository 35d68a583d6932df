/*
 * Converts rows of GDI+ pixels into 4-byte blue, green, red, alpha pixels and premultiplies them.
 * ConvertRow maps each supported format to a reader instantiated into ConvertPixels, or to a
 * palette lookup for indexed formats. ConvertRowsBottomUp calls it once per row while reversing
 * the row order, and PremultiplyPixels works on the finished buffer. Readers and WritePixel take
 * their cursor by reference and each moves it past the pixel it handled.
 */
#include "splash/pixel_rows.h"

#include <cstring>

namespace {

// Formats without an alpha channel come out fully opaque.
const UINT kOpaque = 0xFF000000u;

UINT PackPixel(UINT blue, UINT green, UINT red) {
    // Channels must be 0 to 255; the result is 0xAARRGGBB.
    return kOpaque | (red << 16) | (green << 8) | blue;
}

UINT ReadLittleEndian16(const BYTE* at) {
    // The low byte comes first.
    return at[0] | (at[1] << 8);
}

// Readers: take one source pixel at the cursor, move it on, return the pixel.

UINT Read32bppRGB(const BYTE*& cursor) {
    // Source bytes are blue, green, red; the fourth byte is skipped and alpha is forced opaque.
    const UINT pixel = PackPixel(cursor[0], cursor[1], cursor[2]);
    cursor += 4;
    return pixel;
}

UINT Read24bppRGB(const BYTE*& cursor) {
    const UINT pixel = PackPixel(cursor[0], cursor[1], cursor[2]);
    cursor += 3;
    return pixel;
}

// 16-bit channels are widened by shifting alone: 31 becomes 248, 63 becomes 252.
UINT Read16bppRGB565(const BYTE*& cursor) {
    const UINT v = ReadLittleEndian16(cursor);
    cursor += 2;
    // 0xFFFF gives blue 31 << 3 = 248, green 63 << 2 = 252 and red 248.
    return PackPixel((v & 31) << 3, ((v >> 5) & 63) << 2, (v >> 11) << 3);
}

UINT Read16bppRGB555(const BYTE*& cursor) {
    const UINT v = ReadLittleEndian16(cursor);
    cursor += 2;
    return PackPixel((v & 31) << 3, ((v >> 5) & 31) << 3, ((v >> 10) & 31) << 3);
}

void WritePixel(BYTE*& cursor, UINT pixel) {
    // Low byte first, so memory holds blue, green, red, alpha.
    cursor[0] = static_cast<BYTE>(pixel);
    cursor[1] = static_cast<BYTE>(pixel >> 8);
    cursor[2] = static_cast<BYTE>(pixel >> 16);
    cursor[3] = static_cast<BYTE>(pixel >> 24);
    cursor += 4;
}

// The reader is a template argument, so each format gets its own loop.
template <UINT (*Read)(const BYTE*&)>
void ConvertPixels(const BYTE* source, BYTE* destination, UINT width) {
    for (UINT x = 0; x < width; ++x) {
        WritePixel(destination, Read(source));
    }
}

// Indexed rows pack their pixels from the high bits of each byte down.
void ConvertIndexedPixels(UINT bitsPerPixel, const BYTE* source, BYTE* destination, UINT width,
                          const SPaletteColours& palette) {
    const UINT pixelsPerByte = 8 / bitsPerPixel;
    const UINT mask = (1u << bitsPerPixel) - 1;
    for (UINT x = 0; x < width; ++x) {
        // For 4 bits, pixel 0 takes shift 4 and pixel 1 shift 0 of the same byte; for 1 bit, pixel
        // 0 takes bit 7.
        const UINT shift = 8 - bitsPerPixel * (x % pixelsPerByte + 1);
        const UINT index = (source[x / pixelsPerByte] >> shift) & mask;
        // An index beyond the palette gives 0, transparent black.
        WritePixel(destination, index < palette.count ? palette.entries[index] : 0);
    }
}

}  // namespace

void ConvertRow(Gdiplus::PixelFormat format, const BYTE* source, BYTE* destination, UINT width,
                const SPaletteColours& palette) {
    switch (format) {
    case PixelFormat32bppARGB:
        // Already in the destination layout, so the row is copied as it is.
        std::memcpy(destination, source, static_cast<size_t>(width) * 4);
        break;
    case PixelFormat32bppRGB:
        ConvertPixels<Read32bppRGB>(source, destination, width);
        break;
    case PixelFormat24bppRGB:
        ConvertPixels<Read24bppRGB>(source, destination, width);
        break;
    case PixelFormat16bppRGB565:
        ConvertPixels<Read16bppRGB565>(source, destination, width);
        break;
    case PixelFormat16bppRGB555:
        ConvertPixels<Read16bppRGB555>(source, destination, width);
        break;
    case PixelFormat8bppIndexed:
        ConvertIndexedPixels(8, source, destination, width, palette);
        break;
    case PixelFormat4bppIndexed:
        ConvertIndexedPixels(4, source, destination, width, palette);
        break;
    case PixelFormat1bppIndexed:
        ConvertIndexedPixels(1, source, destination, width, palette);
        break;
    default:
        break;
    }
}

void ConvertRowsBottomUp(Gdiplus::PixelFormat format, const BYTE* scan0, INT stride, UINT width, UINT height,
                         BYTE* destination, const SPaletteColours& palette) {
    const size_t destinationStride = static_cast<size_t>(width) * 4;
    for (UINT y = 0; y < height; ++y) {
        // The signed product lets a negative stride walk backwards through memory.
        const BYTE* sourceRow = scan0 + static_cast<ptrdiff_t>(y) * stride;
        // Source row 0 lands in the last memory row: with height 3, row y = 0 goes to memory row
        // 2.
        BYTE* destinationRow = destination + static_cast<size_t>(height - 1 - y) * destinationStride;
        ConvertRow(format, sourceRow, destinationRow, width, palette);
    }
}

void PremultiplyPixels(BYTE* pixels, size_t pixelCount) {
    for (size_t i = 0; i < pixelCount; ++i) {
        BYTE* pixel = pixels + i * 4;
        const UINT alpha = pixel[3];
        for (int channel = 0; channel < 3; ++channel) {
            // Alpha 128 turns 255 into 255 * 128 / 255 = 128 and 100 into 50.
            pixel[channel] = static_cast<BYTE>(pixel[channel] * alpha / 255);
        }
    }
}
