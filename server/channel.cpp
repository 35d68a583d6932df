#include "server/channel.h"

#include <windows.h>

#include <climits>
#include <cstring>
#include <cwchar>

#include "server/globals.h"
#include "simple/format.h"
#include "simple/inline_buffer.h"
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

const char* OneLineText(const char* text, Simple::CStringA& copy) {
    if (!text || !std::strchr(text, '\n')) {
        return text;
    }
    copy = OneLine(text);
    return copy.GetString();
}

namespace {

// Messages up to 511 characters are put together on the stack, with room
// for their UTF-8 form (3 bytes per unit at most) and a level word; only
// longer ones take memory from the heap.
const size_t kInlineMessageUnits = 512;
const size_t kLongestLevelWord = 15;
const size_t kInlineLineBytes = 3 * kInlineMessageUnits + kLongestLevelWord + 1;

typedef Simple::CInlineBuffer<wchar_t, kInlineMessageUnits> CMessageRoom;
typedef Simple::CInlineBuffer<char, kInlineLineBytes> CLineRoom;

// The formatted message: empty when the format cannot be formatted, null
// when it needs more room than the heap has.
const wchar_t* FormatMessageText(CMessageRoom& room, const wchar_t* format, va_list args) {
    wchar_t* text = room.Room(CMessageRoom::kInlineCount);
    if (Simple::FormatInto(text, static_cast<int>(CMessageRoom::kInlineCount), format, args) >= 0) {
        return text;
    }
    const int count = Simple::CountFormatted(format, args);
    if (count < 0) {
        return L"";
    }
    text = room.Room(static_cast<size_t>(count) + 1);
    if (!text) {
        return nullptr;
    }
    text[0] = 0;
    Simple::FormatInto(text, count + 1, format, args);
    return text;
}

}  // namespace

void WriteChannelLine(const char* level, const wchar_t* format, va_list args) {
    CMessageRoom messageRoom;
    const wchar_t* message = FormatMessageText(messageRoom, format, args);
    // The text ends at its first terminator, whatever the count said.
    size_t units = message ? std::wcslen(message) : 0;
    if (units >= INT_MAX / 3 - 1) {
        units = 0;
    }
    const size_t levelLength = std::strlen(level);
    const size_t prefixLength = levelLength + 1;
    const size_t textRoom = 3 * units;
    CLineRoom lineRoom;
    char* line = lineRoom.Room(prefixLength + textRoom);
    // Without memory for a long line, the level word and colon go out alone:
    // they always fit the inline room, so no line lacks them.
    const bool textFits = line != nullptr;
    if (!textFits) {
        line = lineRoom.Room(prefixLength);
    }
    if (!line) {
        return;
    }
    std::memcpy(line, level, levelLength);
    line[levelLength] = ':';
    int textLength = 0;
    if (textFits) {
        textLength = Simple::WideToUtf8Into(message, static_cast<int>(units), line + prefixLength,
                                            static_cast<int>(textRoom));
    }
    WriteRawOutput(line, static_cast<int>(prefixLength) + textLength);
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
