#include "scan_tool/console_output.h"

#include <windows.h>

#include "scanner/utf8_text.h"

namespace {

void WriteTo(DWORD stream, const std::string& text) {
    HANDLE handle = GetStdHandle(stream);
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = WideFromUtf8(text);
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
        WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}

}  // namespace

void WriteOutput(const std::string& text) {
    WriteTo(STD_OUTPUT_HANDLE, text);
}

void WriteErrorOutput(const std::string& text) {
    WriteTo(STD_ERROR_HANDLE, text);
}

bool OutputIsConsole() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

unsigned ConsoleWidth() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) && info.dwSize.X > 0) {
        return static_cast<unsigned>(info.srWindow.Right - info.srWindow.Left + 1);
    }
    return 80;
}
