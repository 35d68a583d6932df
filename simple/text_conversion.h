#pragma once

#include "simple/string.h"

namespace Simple {

// Each byte becomes the code unit of the same value; no code page involved.
CStringW WidenBytes(const char* text);

// Malformed UTF-8 becomes U+FFFD.
CStringW Utf8ToWide(const char* text);

// Unpaired surrogates become U+FFFD.
CStringA WideToUtf8(const wchar_t* text);

// Converts count code units of text (no terminator) into the room bytes at
// out, adding no terminator; 3 bytes per unit always suffice. Returns the
// bytes written: 0 for no units, or when they do not fit.
int WideToUtf8Into(const wchar_t* text, int count, char* out, int room);

}  // namespace Simple
