/*
 * Captures the primary screen for splash tests and reads it back. Take copies the screen through a
 * top-down 32-bit DIB section into m_pixels; RgbAt and SaveBmp read that buffer, so they see
 * nothing before a successful Take. Until then the size is 0 by 0: RgbAt answers 0 everywhere, and
 * SaveBmp writes a picture with no pixels.
 */
#include "tests/splash/screenshot.h"

#include <cstring>

bool CScreenshot::Take() {
    m_width = GetSystemMetrics(SM_CXSCREEN);
    m_height = GetSystemMetrics(SM_CYSCREEN);
    if (m_width <= 0 || m_height <= 0) {
        return false;
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = m_width;
    // A negative height makes row y of the buffer screen row y, which is the order RgbAt and
    // SaveBmp index by.
    info.bmiHeader.biHeight = -m_height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool taken = false;
    if (dib && bits) {
        HGDIOBJ previous = SelectObject(memory, dib);
        // CAPTUREBLT makes the copy include layered windows.
        taken = BitBlt(memory, 0, 0, m_width, m_height, screen, 0, 0, SRCCOPY | CAPTUREBLT) != FALSE;
        // The previous bitmap is put back so that the DIB is no longer selected into a DC when it
        // is deleted below.
        SelectObject(memory, previous);
        // A 32-bit row is always a multiple of four bytes, so the buffer is exactly width*height*4
        // bytes with no padding.
        m_pixels.assign(static_cast<const BYTE*>(bits), static_cast<const BYTE*>(bits) + m_width * m_height * 4);
    }
    if (dib) {
        DeleteObject(dib);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return taken;
}

COLORREF CScreenshot::RgbAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return 0;
    }
    const BYTE* pixel = &m_pixels[(static_cast<size_t>(y) * m_width + x) * 4];
    // The bytes are blue, green, red, so red goes to bits 16 to 23 and blue to the low byte.
    return (pixel[2] << 16) | (pixel[1] << 8) | pixel[0];
}

bool CScreenshot::SaveBmp(const std::wstring& path) const {
    // BMP rows are padded to four bytes: a width of 5 needs 15 bytes, and (15+3)&~3 gives 16.
    const DWORD rowBytes = (m_width * 3 + 3) & ~3u;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = m_width;
    header.biHeight = m_height;  // bottom-up, as every viewer expects
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = rowBytes * m_height;
    file.bfType = 0x4D42;  // "BM"
    // The pixels start right after the 14-byte file header and the 40-byte info header, at offset
    // 54.
    file.bfOffBits = sizeof(file) + sizeof(header);
    file.bfSize = file.bfOffBits + header.biSizeImage;

    std::vector<BYTE> image(header.biSizeImage, 0);
    for (int y = 0; y < m_height; ++y) {
        // Screen row 0 goes to the last file row, because the file is stored bottom-up.
        BYTE* row = &image[static_cast<size_t>(m_height - 1 - y) * rowBytes];
        for (int x = 0; x < m_width; ++x) {
            // Only blue, green and red are copied; the fourth byte is dropped, and the padding
            // stays zero from the vector's fill.
            std::memcpy(row + x * 3, &m_pixels[(static_cast<size_t>(y) * m_width + x) * 4], 3);
        }
    }
    HANDLE output = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    // Each write must also write its full length; the chain stops at the first failure.
    bool saved = WriteFile(output, &file, sizeof(file), &written, nullptr) && written == sizeof(file) &&
                 WriteFile(output, &header, sizeof(header), &written, nullptr) && written == sizeof(header) &&
                 WriteFile(output, image.data(), header.biSizeImage, &written, nullptr) &&
                 written == header.biSizeImage;
    // The handle is closed whether or not the writes succeeded.
    CloseHandle(output);
    return saved;
}
