#pragma once

#include "simple/string.h"

// The text escaped for use between double quotes of a JSON string: control
// characters, everything above U+007E and each surrogate half become \uXXXX,
// so the result is plain 7-bit ASCII. Null and empty texts give an empty
// result that has storage, so that "%s" prints nothing rather than "(null)".
Simple::CStringW EscapeJsonString(const wchar_t* text);
