#include "simple/text_conversion.h"

#include <windows.h>

#include <climits>
#include <cstring>
#include <cwchar>

namespace Simple {

CStringW WidenBytes(const char* text) {
    CStringW result;
    if (!text) {
        return result;
    }
    const int length = static_cast<int>(std::strlen(text));
    wchar_t* buffer = result.Reserve(length);
    if (!buffer) {
        return result;
    }
    for (int i = 0; i <= length; ++i) {
        buffer[i] = static_cast<unsigned char>(text[i]);
    }
    result.SetLength(length);
    return result;
}

CStringW Utf8ToWide(const char* text) {
    CStringW result;
    if (!text) {
        return result;
    }
    const size_t bytes = std::strlen(text);
    if (bytes >= INT_MAX / 2) {
        return result;
    }
    // Every byte gives at most one code unit. The terminator is written here:
    // a sequence cut short by the end of the text may take the converter's
    // zero with it, and leave the text running on into the buffer behind it.
    const int length = static_cast<int>(bytes);
    wchar_t* buffer = result.Reserve(length);
    if (!buffer) {
        return result;
    }
    const int converted = length > 0 ? MultiByteToWideChar(CP_UTF8, 0, text, length, buffer, length) : 0;
    buffer[converted] = 0;
    result.SetLength(converted);
    return result;
}

CStringA WideToUtf8(const wchar_t* text) {
    CStringA result;
    if (!text) {
        return result;
    }
    const size_t length = std::wcslen(text);
    if (length >= INT_MAX / 3 - 1) {
        return result;
    }
    const int units = static_cast<int>(length) + 1;
    const int room = 3 * units;
    char* buffer = result.Reserve(room);
    if (!buffer) {
        return result;
    }
    if (WideCharToMultiByte(CP_UTF8, 0, text, units, buffer, room, nullptr, nullptr) == 0) {
        buffer[0] = 0;
    }
    return result;
}

int WideToUtf8Into(const wchar_t* text, int count, char* out, int room) {
    if (!text || !out || count <= 0 || room <= 0) {
        return 0;
    }
    // Plain ASCII, what almost every channel line is, needs no converter:
    // each unit is its own byte.
    if (count <= room) {
        int copied = 0;
        while (copied < count && text[copied] < 0x80) {
            out[copied] = static_cast<char>(text[copied]);
            ++copied;
        }
        if (copied == count) {
            return count;
        }
    }
    return WideCharToMultiByte(CP_UTF8, 0, text, count, out, room, nullptr, nullptr);
}

}  // namespace Simple
