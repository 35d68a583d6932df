#pragma once

#include <cstdarg>

#include "simple/string.h"

// One channel line: level word, ":", the formatted message in UTF-8, written
// in one WriteFile to g_outputHandle and flushed at once. Formats end in "\n"
// where a line ends; nothing is added.
void WriteChannelLine(const char* level, const wchar_t* format, va_list args);

void LogError(const wchar_t* format, ...);
void LogWarn(const wchar_t* format, ...);
void LogInfo(const wchar_t* format, ...);
void LogReport(const wchar_t* format, ...);

// A plug-in's text for a log line, with each line feed written as the two
// characters \n: a line feed of its own would end the channel line early, and
// whatever followed would reach the host as a line of its own choosing.
Simple::CStringA OneLine(const char* text);

// OneLine's text without a copy when there is no line feed to escape: the
// text itself, or `copy` filled by OneLine. Null stays null.
const char* OneLineText(const char* text, Simple::CStringA& copy);

// Writes bytes to the output handle as they stand and flushes it.
void WriteRawOutput(const char* bytes, int count);
