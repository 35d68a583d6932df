#pragma once

#include <cstdarg>

#include "simple/string.h"

namespace Simple {

// Formatting follows the platform's wide printf conventions: "%s" takes a
// wide string, "%S" a byte string, "%p" prints a pointer in upper-case hex
// digits, eight on x86 and sixteen on x64.

// Characters the text would have, terminator excluded; -1 when it cannot be
// formatted.
int CountFormatted(const wchar_t* format, va_list args);

// Formats into buffer of size characters, terminator included, and always
// terminates it when size > 0. Returns the count, or -1 when the text did not
// fit or could not be formatted.
int FormatInto(wchar_t* buffer, int size, const wchar_t* format, va_list args);

// FormatInto for a caller's fixed array.
int FormatToBuffer(wchar_t* buffer, int size, const wchar_t* format, ...);

CStringW Format(const wchar_t* format, ...);
CStringW FormatArgs(const wchar_t* format, va_list args);

}  // namespace Simple
