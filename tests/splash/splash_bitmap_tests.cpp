/*
 * Tests the splash loader: LoadSplashBitmap decodes a PNG resource of a module, and BitmapToDib
 * turns a GDI+ bitmap into a bottom-up 32-bit DIB section. The fixture starts GDI+ once for the
 * suite. Keep takes the returned HBITMAP and reads its DIBSECTION, At reads a pixel with y counted
 * from the top, and TearDown deletes whatever DIB is left. The shipped picture must come out
 * premultiplied, while BitmapToDib's own output keeps straight alpha.
 */
#include <windows.h>

#include <gdiplus.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "splash/splash_bitmap.h"
#include "tests/support/test_paths.h"

namespace {

using Pixel = std::array<BYTE, 4>;  // blue, green, red, alpha

class SplashBitmap : public testing::Test {
protected:
    // GDI+ must be running before any Gdiplus::Bitmap is built or any picture is decoded.
    static void SetUpTestSuite() {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&s_token, &input, nullptr), Gdiplus::Ok);
    }
    static void TearDownTestSuite() { Gdiplus::GdiplusShutdown(s_token); }

    // Runs even after a failed assertion, so a DIB is never left behind.
    void TearDown() override {
        if (m_dib) {
            DeleteObject(m_dib);
        }
    }

    // Keeps the DIB section for the test and reads its description.
    void Keep(HBITMAP dib) {
        m_dib = dib;
        ASSERT_NE(m_dib, nullptr);
        // GetObjectW fills a whole DIBSECTION only for a DIB section, so any other bitmap fails
        // here.
        ASSERT_EQ(GetObjectW(m_dib, sizeof(m_section), &m_section), static_cast<int>(sizeof(m_section)));
        ASSERT_NE(m_section.dsBm.bmBits, nullptr);
    }

    // Pixel of the picture at (x, y), y counted from the top.
    Pixel At(int x, int y) const {
        // Bottom-up storage: with a height of 120, y 0 reads memory row 119.
        const BYTE* row = static_cast<const BYTE*>(m_section.dsBm.bmBits) +
                          (m_section.dsBm.bmHeight - 1 - y) * m_section.dsBm.bmWidthBytes;
        Pixel pixel;
        std::memcpy(pixel.data(), row + x * 4, 4);
        return pixel;
    }

    void ExpectBottomUp32BitDib(LONG width, LONG height) const {
        const BITMAPINFOHEADER& header = m_section.dsBmih;
        // 40 is sizeof(BITMAPINFOHEADER).
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biWidth, width);
        EXPECT_EQ(header.biHeight, height);  // positive: bottom-up
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, 32);
        EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
        EXPECT_EQ(header.biClrUsed, 0u);
        // A stride of exactly width*4 means rows are packed, which At relies on.
        EXPECT_EQ(m_section.dsBm.bmWidthBytes, width * 4);
    }

    static ULONG_PTR s_token;
    HBITMAP m_dib = nullptr;
    DIBSECTION m_section = {};
};

ULONG_PTR SplashBitmap::s_token = 0;

const Pixel kTransparent = {0, 0, 0, 0};
// Black at alpha 179 stays all zero colour when premultiplied.
const Pixel kPanel = {0, 0, 0, 179};
// Opaque, so its premultiplied and straight bytes are the same.
const Pixel kLogo = {20, 137, 244, 255};
const Pixel kCaption = {255, 255, 255, 255};

TEST_F(SplashBitmap, ShippedPictureDecodesPremultipliedWithClearCornersAndPanel) {
    Keep(LoadSplashBitmap(GetModuleHandleW(nullptr)));
    ExpectBottomUp32BitDib(120, 120);
    // Checks all four corners: left and right, top and bottom.
    for (int corner : {0, 119}) {
        EXPECT_EQ(At(corner, 0), kTransparent);
        EXPECT_EQ(At(corner, 119), kTransparent);
    }
    EXPECT_EQ(At(5, 60), kPanel);
    EXPECT_EQ(At(60, 5), kPanel);
    EXPECT_EQ(At(114, 60), kPanel);
    // The logo sits in the upper half, the caption in the lower one: this
    // also shows that the picture is not upside down.
    EXPECT_EQ(At(54, 21), kLogo);
    EXPECT_EQ(At(54, 98), kPanel);
    EXPECT_EQ(At(11, 94), kCaption);  // top-left of the caption's first letter
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 120; ++x) {
            const Pixel pixel = At(x, y);
            // In a premultiplied pixel no colour can exceed its alpha. ASSERT stops at the first
            // failure instead of reporting up to 14400 pixels.
            ASSERT_TRUE(pixel[0] <= pixel[3] && pixel[1] <= pixel[3] && pixel[2] <= pixel[3])
                << "not premultiplied at " << x << "," << y;
        }
    }
}

TEST_F(SplashBitmap, MissingOrUndecodablePictureGivesNull) {
    // kernel32 has no PNG resources at all.
    EXPECT_EQ(LoadSplashBitmap(GetModuleHandleW(L"kernel32.dll")), nullptr);

    const std::wstring fixture = FixturePath(L"splash_broken_picture.dll");
    // Loaded as a data file, its resources can be found without running any of its code.
    HMODULE broken = LoadLibraryExW(fixture.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(broken, nullptr);
    // The resource is there, but its bytes are no picture.
    EXPECT_NE(FindResourceW(broken, MAKEINTRESOURCEW(101), L"PNG"), nullptr);
    // The resource is found, but decoding its bytes fails, and that failure must also give null.
    EXPECT_EQ(LoadSplashBitmap(broken), nullptr);
    FreeLibrary(broken);
}

// A GDI+ bitmap in the given format whose rows are filled from `rows`, the
// top row first, each `rowBytes` long.
void FillBitmap(Gdiplus::Bitmap& bitmap, const BYTE* rows, UINT rowBytes) {
    const Gdiplus::Rect whole(0, 0, bitmap.GetWidth(), bitmap.GetHeight());
    Gdiplus::BitmapData locked = {};
    // The whole bitmap is locked in its own format, so the bytes copied in are raw pixels of that
    // format.
    ASSERT_EQ(bitmap.LockBits(&whole, Gdiplus::ImageLockModeWrite, bitmap.GetPixelFormat(), &locked), Gdiplus::Ok);
    for (UINT y = 0; y < locked.Height; ++y) {
        // The stride can be wider than rowBytes (6 bytes becomes 8 in GDI+), so each row is copied
        // separately; y is cast because Stride is signed.
        std::memcpy(static_cast<BYTE*>(locked.Scan0) + static_cast<INT>(y) * locked.Stride, rows + y * rowBytes,
                    rowBytes);
    }
    bitmap.UnlockBits(&locked);
}

TEST_F(SplashBitmap, DecodedFormatsBecomeStraightAlphaPixels) {
    struct SCase {
        const char* name;
        Gdiplus::PixelFormat format;
        UINT rowBytes;
        // Bytes as they lie in memory; 16-bit pixels are low byte first.
        std::vector<BYTE> rows;         // 2 x 2 pixels, top row first
        std::array<Pixel, 4> expected;  // top-left, top-right, bottom-left, bottom-right
    };
    const SCase cases[] = {
        {"24bppRGB is opaque",
         PixelFormat24bppRGB,
         6,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {Pixel{1, 2, 3, 255}, Pixel{4, 5, 6, 255}, Pixel{7, 8, 9, 255}, Pixel{10, 11, 12, 255}}},
        {"32bppRGB is opaque",
         PixelFormat32bppRGB,
         8,
         {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0},
         {Pixel{1, 2, 3, 255}, Pixel{4, 5, 6, 255}, Pixel{7, 8, 9, 255}, Pixel{10, 11, 12, 255}}},
        {"565",
         PixelFormat16bppRGB565,
         4,
         {0xFF, 0xFF, 0x1F, 0x00, 0xE0, 0x07, 0x00, 0xF8},
         {Pixel{248, 252, 248, 255}, Pixel{248, 0, 0, 255}, Pixel{0, 252, 0, 255}, Pixel{0, 0, 248, 255}}},
        {"555",
         PixelFormat16bppRGB555,
         4,
         {0xFF, 0x7F, 0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C},
         {Pixel{248, 248, 248, 255}, Pixel{248, 0, 0, 255}, Pixel{0, 248, 0, 255}, Pixel{0, 0, 248, 255}}},
        {"32bppARGB stays straight: premultiplying is the loader's step",
         PixelFormat32bppARGB,
         8,
         {200, 100, 50, 179, 0, 0, 0, 0, 1, 2, 3, 4, 255, 255, 255, 255},
         {Pixel{200, 100, 50, 179}, Pixel{0, 0, 0, 0}, Pixel{1, 2, 3, 4}, Pixel{255, 255, 255, 255}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A Bitmap constructor reports failure only through GetLastStatus.
        Gdiplus::Bitmap bitmap(2, 2, c.format);
        ASSERT_EQ(bitmap.GetLastStatus(), Gdiplus::Ok);
        FillBitmap(bitmap, c.rows.data(), c.rowBytes);
        // BitmapToDib does not premultiply, so the ARGB case comes back exactly as filled in.
        Keep(BitmapToDib(bitmap));
        ExpectBottomUp32BitDib(2, 2);
        EXPECT_EQ(At(0, 0), c.expected[0]);
        EXPECT_EQ(At(1, 0), c.expected[1]);
        EXPECT_EQ(At(0, 1), c.expected[2]);
        EXPECT_EQ(At(1, 1), c.expected[3]);
        // Deleted here because the next Keep overwrites m_dib; resetting it to null keeps TearDown
        // from deleting it a second time.
        DeleteObject(m_dib);
        m_dib = nullptr;
    }
}

TEST_F(SplashBitmap, IndexedBitmapShowsItsPaletteColours) {
    Gdiplus::Bitmap bitmap(3, 1, PixelFormat8bppIndexed);
    ASSERT_EQ(bitmap.GetLastStatus(), Gdiplus::Ok);
    struct {
        Gdiplus::ColorPalette header;
        Gdiplus::ARGB more[1];
    } palette = {{0, 2, {0xFFF48914}}, {0x80FFFFFF}};
    ASSERT_EQ(bitmap.SetPalette(&palette.header), Gdiplus::Ok);
    const BYTE indices[] = {1, 0, 1};
    FillBitmap(bitmap, indices, 3);
    Keep(BitmapToDib(bitmap));
    ExpectBottomUp32BitDib(3, 1);
    // Index 1 is half-transparent white and stays straight (0xFF at alpha 0x80), because
    // BitmapToDib does not premultiply.
    EXPECT_EQ(At(0, 0), (Pixel{0xFF, 0xFF, 0xFF, 0x80}));
    // Index 0 is the opaque entry, whose bytes equal kLogo.
    EXPECT_EQ(At(1, 0), kLogo);
    EXPECT_EQ(At(2, 0), (Pixel{0xFF, 0xFF, 0xFF, 0x80}));
}

TEST_F(SplashBitmap, FormatOutsideTheTableGivesTransparentPictureOfTheRightSize) {
    // ARGB1555 is not among the converted formats.
    Gdiplus::Bitmap bitmap(3, 2, PixelFormat16bppARGB1555);
    ASSERT_EQ(bitmap.GetLastStatus(), Gdiplus::Ok);
    // All-0xFF pixels, so any output that was not transparent would show.
    const BYTE rows[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    FillBitmap(bitmap, rows, 6);
    Keep(BitmapToDib(bitmap));
    // The size is still 3 by 2 even though no pixel is converted.
    ExpectBottomUp32BitDib(3, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(At(x, y), kTransparent) << x << "," << y;
        }
    }
}

}  // namespace
