#include "server/channel.h"

#include <windows.h>

#include "server/globals.h"
#include "simple/format.h"
#include "simple/text_conversion.h"

void WriteRawOutput(const char* bytes, int count) {
    DWORD written = 0;
    WriteFile(g_outputHandle, bytes, static_cast<DWORD>(count), &written, nullptr);
    FlushFileBuffers(g_outputHandle);
}

void WriteChannelLine(const char* level, const wchar_t* format, va_list args) {
    Simple::CStringA line(level);
    // A line without its level word and colon would read as part of another
    // line: without memory for them nothing is written.
    if (!line.HasStorage() || !line.Insert(-1, ":")) {
        return;
    }
    Simple::CStringW message = Simple::FormatArgs(format, args);
    if (message.HasStorage()) {
        Simple::CStringA utf8 = Simple::WideToUtf8(message);
        line.Insert(-1, utf8);
    }
    WriteRawOutput(line.GetString(), line.Length());
}

#define DEFINE_CHANNEL_WRITER(name, level)          \
    void name(const wchar_t* format, ...) {          \
        va_list args;                                \
        va_start(args, format);                      \
        WriteChannelLine(level, format, args);       \
        va_end(args);                                \
    }

DEFINE_CHANNEL_WRITER(LogError, "error")
DEFINE_CHANNEL_WRITER(LogWarn, "warn")
DEFINE_CHANNEL_WRITER(LogInfo, "info")
DEFINE_CHANNEL_WRITER(LogReport, ">")
