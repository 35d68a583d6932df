#include "server/channel.h"

#include <windows.h>

#include <cstring>

#include "server/globals.h"
#include "simple/format.h"
#include "simple/text_conversion.h"

void WriteRawOutput(const char* bytes, int count) {
    DWORD written = 0;
    WriteFile(g_outputHandle, bytes, static_cast<DWORD>(count), &written, nullptr);
    FlushFileBuffers(g_outputHandle);
}

Simple::CStringA OneLine(const char* text) {
    Simple::CStringA line;
    if (!text) {
        return line;
    }
    const size_t length = std::strlen(text);
    size_t lineFeeds = 0;
    for (size_t i = 0; i < length; ++i) {
        lineFeeds += text[i] == '\n' ? 1 : 0;
    }
    if (length + lineFeeds > 0x3FFFFFFF) {
        return line;
    }
    char* out = line.Reserve(static_cast<int>(length + lineFeeds));
    if (!out) {
        return line;
    }
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\n') {
            *out++ = '\\';
            *out++ = 'n';
        } else {
            *out++ = text[i];
        }
    }
    *out = 0;
    line.SetLength(static_cast<int>(length + lineFeeds));
    return line;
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
