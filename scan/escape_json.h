#pragma once

#include "simple/inline_buffer.h"
#include "simple/string.h"

// The text escaped for use between double quotes of a JSON string: control
// characters, everything above U+007E and each surrogate half become \uXXXX,
// so the result is plain 7-bit ASCII. Null and empty texts give an empty
// result that has storage, so that "%s" prints nothing rather than "(null)".
Simple::CStringW EscapeJsonString(const wchar_t* text);

// Room for an escaped text: on the stack for the texts of a report, on the
// heap only for longer ones.
typedef Simple::CInlineBuffer<wchar_t, 1024> CEscapedTextRoom;

// The same escaping into the caller's room, so that a report line takes no
// heap block (a shell's report has one line per sub-plugin). The escaped
// text lives as long as the room; it is empty, never null, when a long text
// finds no memory.
const wchar_t* EscapeJsonString(const wchar_t* text, CEscapedTextRoom& room);
