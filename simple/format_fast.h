#pragma once

#include <cstdarg>

namespace Simple {

// The conversions the system's formats use ("%s", "%S", "%i", "%d", "%x",
// "%X" with an optional precision of digits, "%p", "%%"), written the way the
// platform's wide printf writes them, without its general machinery. Answers
// the count of characters written (terminated), or kNotFormattedFast for a
// format with anything else in it or a text that does not fit: the caller
// then formats with the platform. Reads the arguments from `args`.
const int kNotFormattedFast = -2;
int FormatFast(wchar_t* buffer, int size, const wchar_t* format, va_list args);

}  // namespace Simple
