#pragma once

#include <windows.h>

#include <string>
#include <vector>

// What the screen shows, as top-down rows of 32-bit pixels (blue, green,
// red, unused), read through the screen's device context.
class CScreenshot {
public:
    bool Take();
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Red, green and blue at (x, y) of the primary screen, as 0xRRGGBB; 0 off-screen.
    COLORREF RgbAt(int x, int y) const;
    // Writes a 24-bit BMP file a person can look at.
    bool SaveBmp(const std::wstring& path) const;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<BYTE> m_pixels;
};
