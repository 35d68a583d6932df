#pragma once

#include "simple/string.h"

namespace Simple {

// Each byte becomes the code unit of the same value; no code page involved.
CStringW WidenBytes(const char* text);

// Malformed UTF-8 becomes U+FFFD.
CStringW Utf8ToWide(const char* text);

// Unpaired surrogates become U+FFFD.
CStringA WideToUtf8(const wchar_t* text);

}  // namespace Simple
