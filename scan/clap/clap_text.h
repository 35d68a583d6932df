#pragma once

#include "simple/string.h"

// A CLAP plug-in's UTF-8 text for a log line: decoded (malformed sequences
// become U+FFFD), each line feed written as the two characters \n, so that
// the text cannot end the line early.
Simple::CStringW ClapLogText(const char* bytes);

// The text for a "%s" conversion: empty, never "(null)", when it has no storage.
const wchar_t* Shown(const Simple::CStringW& text);
