#include "simple/format.h"

#include <cstdio>
#include <cwchar>

#include "simple/format_fast.h"

namespace Simple {

// The underscore functions are the C runtime's own, with its "%s"/"%S"
// conventions; the ISO names would switch to the C99 meaning under MinGW.

int CountFormatted(const wchar_t* format, va_list args) {
    if (!format) {
        return -1;
    }
    va_list copy;
    va_copy(copy, args);
    const int count = _vscwprintf(format, copy);
    va_end(copy);
    return count;
}

int FormatInto(wchar_t* buffer, int size, const wchar_t* format, va_list args) {
    if (!buffer || size <= 0 || !format) {
        return -1;
    }
    // The system's own formats take the fast path; the platform's printf
    // stays for everything else and for texts that do not fit.
    const int fast = FormatFast(buffer, size, format, args);
    if (fast != kNotFormattedFast) {
        return fast;
    }
    va_list copy;
    va_copy(copy, args);
    const int count = _vsnwprintf(buffer, size - 1, format, copy);
    va_end(copy);
    buffer[size - 1] = 0;
    if (count < 0) {
        return -1;
    }
    buffer[count] = 0;
    return count;
}

int FormatToBuffer(wchar_t* buffer, int size, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int count = FormatInto(buffer, size, format, args);
    va_end(args);
    return count;
}

CStringW FormatArgs(const wchar_t* format, va_list args) {
    const int count = CountFormatted(format, args);
    CStringW result;
    wchar_t* buffer = result.Reserve(count + 1);
    if (buffer) {
        buffer[0] = 0;
        FormatInto(buffer, count + 1, format, args);
    }
    return result;
}

CStringW Format(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    CStringW result = FormatArgs(format, args);
    va_end(args);
    return result;
}

}  // namespace Simple
