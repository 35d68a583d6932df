/*
 * Tests the splash's pixel converters: ConvertRow turns one row of a GDI+ pixel format into blue,
 * green, red and alpha bytes, PremultiplyPixels scales colours by alpha, and ConvertRowsBottomUp
 * walks source rows by a signed stride and writes them in reverse order into a packed DIB. Each
 * destination is filled with 0xCD beforehand, so bytes the converter never wrote stay visible.
 * Indexed formats look their colours up in an SPaletteColours, built from an entry pointer and a
 * count.
 */
#include <gtest/gtest.h>

#include <vector>

#include "splash/pixel_rows.h"

namespace {

using Bytes = std::vector<BYTE>;

// An empty palette, for formats that need none and to show indexed pixels without one.
const SPaletteColours kNoPalette;

// Bytes of 16-bit pixels, little-endian as they lie in memory.
Bytes Pixels16(std::initializer_list<UINT> values) {
    Bytes bytes;
    for (UINT v : values) {
        bytes.push_back(static_cast<BYTE>(v));
        bytes.push_back(static_cast<BYTE>(v >> 8));
    }
    return bytes;
}

struct SRowCase {
    const char* name;
    Gdiplus::PixelFormat format;
    Bytes source;
    UINT width;
    // Colours come out straight, not premultiplied, except where a test premultiplies explicitly.
    Bytes expected;  // blue, green, red, alpha per pixel
};

// The destination starts with a marker so that a converter that writes too
// little, too much or nothing at all shows.
Bytes Convert(const SRowCase& row, const SPaletteColours& palette = kNoPalette) {
    // Four marker bytes past the row's width*4 bytes catch a converter that writes one pixel too
    // many.
    Bytes destination(row.width * 4 + 4, 0xCD);
    ConvertRow(row.format, row.source.data(), destination.data(), row.width, palette);
    return destination;
}

TEST(SplashPixelRows, EveryFormatOfTheTableConvertsItsPixels) {
    const SRowCase cases[] = {
        {"32bppARGB copies straight alpha unchanged", PixelFormat32bppARGB, {1, 2, 3, 4, 250, 251, 252, 0}, 2,
         {1, 2, 3, 4, 250, 251, 252, 0}},
        {"32bppRGB keeps colours, alpha 255", PixelFormat32bppRGB, {10, 20, 30, 0x40, 7, 8, 9, 0}, 2,
         {10, 20, 30, 255, 7, 8, 9, 255}},
        {"24bppRGB steps three bytes", PixelFormat24bppRGB, {1, 2, 3, 4, 5, 6}, 2, {1, 2, 3, 255, 4, 5, 6, 255}},
        {"565 white", PixelFormat16bppRGB565, Pixels16({0xFFFF}), 1, {248, 252, 248, 255}},
        {"565 channels", PixelFormat16bppRGB565, Pixels16({0x001F, 0x07E0, 0xF800}), 3,
         {248, 0, 0, 255, 0, 252, 0, 255, 0, 0, 248, 255}},
        {"555 white", PixelFormat16bppRGB555, Pixels16({0x7FFF}), 1, {248, 248, 248, 255}},
        {"555 low five bits are blue", PixelFormat16bppRGB555, Pixels16({0x001F}), 1, {248, 0, 0, 255}},
        {"555 channels, bit 15 ignored", PixelFormat16bppRGB555, Pixels16({0x03E0, 0x7C00, 0x8000, 0xFFFF}), 4,
         {0, 248, 0, 255, 0, 0, 248, 255, 0, 0, 0, 255, 248, 248, 248, 255}},
    };
    for (const SRowCase& row : cases) {
        Bytes expected = row.expected;
        // The expected row is followed by the four untouched markers.
        expected.insert(expected.end(), 4, 0xCD);
        EXPECT_EQ(Convert(row), expected) << row.name;
    }
}

TEST(SplashPixelRows, FormatsOutsideTheTableLeaveTheRowAlone) {
    const Gdiplus::PixelFormat formats[] = {PixelFormat16bppARGB1555, PixelFormat16bppGrayScale,
                                            PixelFormat32bppPARGB, PixelFormat48bppRGB, PixelFormat64bppARGB, 0};
    for (Gdiplus::PixelFormat format : formats) {
        const SRowCase row = {"", format, Bytes(16, 0x77), 2, {}};
        // 12 bytes are two pixels of 4 plus the 4 markers, all still 0xCD, which shows nothing was
        // written.
        EXPECT_EQ(Convert(row), Bytes(12, 0xCD)) << std::hex << format;
    }
}

TEST(SplashPixelRows, IndexedPixelsShowThroughTheirPalette) {
    const Gdiplus::ARGB entries[] = {0xFF102030, 0x80FFFFFF, 0x00000000, 0xFFF48914};
    // Entries are ARGB values; 0xFFF48914 comes out as the bytes 0x14, 0x89, 0xF4, 0xFF.
    const SPaletteColours palette = {entries, 4};
    // Indices past the palette's count are transparent.
    const SRowCase cases[] = {
        {"8bpp", PixelFormat8bppIndexed, {3, 0, 1, 200}, 4,
         {0x14, 0x89, 0xF4, 0xFF, 0x30, 0x20, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0}},
        {"4bpp, high nibble first", PixelFormat4bppIndexed, {0x30, 0x1F}, 3,
         {0x14, 0x89, 0xF4, 0xFF, 0x30, 0x20, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0x80}},
        {"4bpp index past the palette", PixelFormat4bppIndexed, {0x1F}, 2, {0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0}},
        {"1bpp, high bit first, across a byte", PixelFormat1bppIndexed, {0x40, 0x80}, 9,
         {0x30, 0x20, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x30, 0x20, 0x10, 0xFF, 0x30, 0x20, 0x10, 0xFF,
          0x30, 0x20, 0x10, 0xFF, 0x30, 0x20, 0x10, 0xFF, 0x30, 0x20, 0x10, 0xFF, 0x30, 0x20, 0x10, 0xFF,
          0xFF, 0xFF, 0xFF, 0x80}},
    };
    for (const SRowCase& row : cases) {
        Bytes expected = row.expected;
        expected.insert(expected.end(), 4, 0xCD);
        EXPECT_EQ(Convert(row, palette), expected) << row.name;
    }
    const SRowCase withoutPalette = {"", PixelFormat8bppIndexed, {0, 1}, 2, {}};
    // With no palette, every index falls past the count, so each pixel is transparent zero.
    EXPECT_EQ(Convert(withoutPalette), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0xCD, 0xCD, 0xCD, 0xCD}));
}

TEST(SplashPixelRows, PremultiplicationRoundsDown) {
    // Each colour becomes colour*alpha/255 rounded down: 200*179/255 is 140.4, giving 140, and
    // 1*254/255 is 0.996, giving 0. Alpha 255 leaves a pixel unchanged, and alpha 0 zeroes it.
    Bytes pixels = {244, 137, 20, 255,  200, 100, 50, 179,  255, 255, 255, 128,
                    1,   1,   1,  254,  255, 255, 255, 0,   9,   200, 77,  1};
    PremultiplyPixels(pixels.data(), pixels.size() / 4);
    EXPECT_EQ(pixels, (Bytes{244, 137, 20, 255,  140, 70, 35, 179,  128, 128, 128, 128,
                             0,   0,   0,  254,  0,   0,  0,  0,    0,   0,   0,   1}));
}

TEST(SplashPixelRows, PremultiplicationStopsAtTheCount) {
    Bytes pixels = {200, 100, 50, 179, 200, 100, 50, 179};
    // Only the first pixel is scaled; the second pixel's bytes stay as they were.
    PremultiplyPixels(pixels.data(), 1);
    EXPECT_EQ(pixels, (Bytes{140, 70, 35, 179, 200, 100, 50, 179}));
}

// Three rows of one 24-bit pixel each, padded to a stride of 8 bytes with
// bytes that must never be read as pixels.
struct SThreeRows {
    // Each row has 3 pixel bytes and 5 padding bytes, matching a stride of 8.
    Bytes memory = {1, 1, 1, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,  //
                    2, 2, 2, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,  //
                    3, 3, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
};

TEST(SplashPixelRows, TopRowLandsLastInTheBottomUpDib) {
    SThreeRows rows;
    Bytes dib(12, 0xCD);
    // Stride 8, width 1 and height 3; the DIB rows are packed at width*4 bytes, so none of the
    // 0xEE padding is carried over.
    ConvertRowsBottomUp(PixelFormat24bppRGB, rows.memory.data(), 8, 1, 3, dib.data(), kNoPalette);
    // A bottom-up DIB stores the picture's bottom row first, so the top row of 1s comes last.
    EXPECT_EQ(dib, (Bytes{3, 3, 3, 255, 2, 2, 2, 255, 1, 1, 1, 255}));
}

TEST(SplashPixelRows, NegativeStrideWalksUpFromScan0) {
    // A bottom-up source: Scan0 is the last row in memory and holds the picture's top row.
    SThreeRows rows;
    Bytes dib(12, 0xCD);
    // Scan0 is memory+16, the row of 3s, which is the picture's top; stepping by -8 reaches the 2s
    // and then the 1s, which is the bottom row and so lands first.
    ConvertRowsBottomUp(PixelFormat24bppRGB, rows.memory.data() + 16, -8, 1, 3, dib.data(), kNoPalette);
    EXPECT_EQ(dib, (Bytes{1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255}));
}

TEST(SplashPixelRows, WideRowsKeepTheirPixelOrder) {
    const Bytes source = {1, 0, 0, 9, 2, 0, 0, 9, 3, 0, 0, 9,  //
                          4, 0, 0, 9, 5, 0, 0, 9, 6, 0, 0, 9};
    Bytes dib(24, 0xCD);
    ConvertRowsBottomUp(PixelFormat32bppARGB, source.data(), 12, 3, 2, dib.data(), kNoPalette);
    // The two rows swap places, but the three pixels inside each row keep their order, and alpha 9
    // passes through untouched.
    EXPECT_EQ(dib, (Bytes{4, 0, 0, 9, 5, 0, 0, 9, 6, 0, 0, 9, 1, 0, 0, 9, 2, 0, 0, 9, 3, 0, 0, 9}));
}

}  // namespace
