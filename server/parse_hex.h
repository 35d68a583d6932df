#pragma once

// Reads an unsigned 32-bit hexadecimal number at the start of text: no
// prefix, no sign, no blanks; of more than eight digits the last eight count.
// Always stores the value (0 when no digit was read) unless text is null.
// Returns the first non-digit when a digit was read, otherwise null.
const wchar_t* ParseHex(const wchar_t* text, unsigned int* out);
