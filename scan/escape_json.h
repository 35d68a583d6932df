#pragma once

#include <cstddef>

#include "simple/string.h"

// The text escaped for use between double quotes of a JSON string: control
// characters, everything above U+007E and each surrogate half become \uXXXX,
// so the result is plain 7-bit ASCII. Null and empty texts give an empty
// result that has storage, so that "%s" prints nothing rather than "(null)".
Simple::CStringW EscapeJsonString(const wchar_t* text);

// The length of the escaped text, without its terminator; a null text has 0.
size_t EscapedJsonLength(const wchar_t* text);

// Writes the escaped text and its terminator to out, which has room for
// EscapedJsonLength(text) + 1 units; for callers with a buffer of their own.
void EscapeJsonInto(const wchar_t* text, wchar_t* out);
