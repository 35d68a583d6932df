#pragma once

#include <cstddef>

#include "simple/string.h"

// Texts that plug-in code hands over, read without trusting it.

// Longest text taken from a plug-in, in bytes, terminator excluded: the room
// VST 2.x plug-ins get for their texts.
const int kPluginTextBytes = 511;

// A zero-ended byte text behind a pointer a plug-in gave: null gives empty;
// reading stops at the zero, at kPluginTextBytes, or at the first byte that
// is not readable memory of the process, whichever comes first. `cut` tells
// whether the text went on past the bound.
Simple::CStringA ReadPluginText(const char* text, bool* cut = nullptr);

// Whether all `bytes` bytes from `address` on are readable memory of the
// process; false for null.
bool IsReadableMemory(const void* address, size_t bytes);

// A text in a fixed array of the plug-in's answer, read to its zero or its
// size, never past it. UTF-8 for bytes, UTF-16 for 16-bit units; malformed
// sequences and unpaired surrogates become U+FFFD.
Simple::CStringW Utf8ArrayToWide(const char* units, int size);
Simple::CStringW Utf16ArrayToWide(const char16_t* units, int size);
