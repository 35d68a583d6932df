/*
 * Checks Simple::Format, FormatToBuffer, CountFormatted and FormatInto, mostly by comparison with
 * the platform's _vsnwprintf on the same format and arguments. PlatformFormatted and Formatted
 * both fill a buffer prefilled with '#' and return "count|text". One string comparison therefore
 * checks the returned count, the written characters and where the terminator went. Formatted also
 * checks that the slot just past the given size is still '#'.
 */
#include "simple/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using Simple::CStringW;
using Simple::Format;

TEST(Format, PlatformConventions) {
    // "%s" takes a wide string and "%S" a byte string, as the platform's C
    // runtime has it; a C99-style printf would read them the other way round.
    EXPECT_STREQ(L"wide", Format(L"%s", L"wide").GetString());
    EXPECT_STREQ(L"bytes\u00e9", Format(L"%S", "bytes\xe9").GetString());
    EXPECT_STREQ(L"(null)|(null)", Format(L"%s|%S", static_cast<const wchar_t*>(nullptr),
                                          static_cast<const char*>(nullptr))
                                       .GetString());
    // "%p" prints every digit of a pointer: eight on x86, sixteen on x64.
    const size_t digits = 2 * sizeof(void*);
    // A null pointer still prints at full width, all zeros.
    EXPECT_EQ(std::wstring(digits, L'0'), Format(L"%p", static_cast<void*>(nullptr)).GetString());
    // 0x40ABCD has six hex digits, so the rest of the width is zeros, and the letters come out in
    // upper case.
    EXPECT_EQ(std::wstring(digits - 6, L'0') + L"40ABCD",
              Format(L"%p", reinterpret_cast<void*>(0x40ABCD)).GetString());
}

// A precision pads with zeros up to that many digits and leaves longer numbers alone, as with
// 2026. %.8X of -1 prints its 32-bit two's complement.
TEST(Format, NumberConversions) {
    struct {
        const wchar_t* format;
        int value;
        const wchar_t* expected;
    } cases[] = {
        {L"%i", -42, L"-42"},       {L"%.2i", 5, L"05"},           {L"%.4i", 2026, L"2026"},
        {L"%.4i", 7, L"0007"},      {L"%.8X", 0x1F, L"0000001F"},  {L"%.8X", -1, L"FFFFFFFF"},
        {L"%.4x", 0xE9, L"00e9"},   {L"%.4x", 0xD83C, L"d83c"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.expected, Format(c.format, c.value).GetString()) << c.format;
    }
}

TEST(Format, ResultHoldsCountInCapacityOfCountPlusOne) {
    CStringW text = Format(L"%s-%i", L"ab", 12);
    EXPECT_STREQ(L"ab-12", text.GetString());
    EXPECT_EQ(5, text.Length());
    // Capacity is the length plus one: "ab-12" has five characters and gets six slots.
    EXPECT_EQ(6, text.GetCapacity());

    // An empty result still has storage of its own, unlike a string that was never given text.
    CStringW empty = Format(L"%s", L"");
    EXPECT_TRUE(empty.HasStorage());
    EXPECT_EQ(0, empty.Length());
}

TEST(Format, FormatToBufferNeverWritesPastTheBuffer) {
    wchar_t buffer[8];
    for (wchar_t& c : buffer) {
        c = L'#';
    }
    // "too long" cannot fit in four slots: the call answers -1 and puts a terminator in the last
    // slot, buffer[3]. It leaves buffer[4] untouched.
    EXPECT_EQ(-1, Simple::FormatToBuffer(buffer, 4, L"%s", L"too long"));
    EXPECT_EQ(0, buffer[3]);
    EXPECT_EQ(L'#', buffer[4]);

    // Three characters and a terminator fill exactly four slots, so this fits and answers 3.
    EXPECT_EQ(3, Simple::FormatToBuffer(buffer, 4, L"%s", L"fit"));
    EXPECT_STREQ(L"fit", buffer);
    EXPECT_EQ(-1, Simple::FormatToBuffer(buffer, 0, L"x"));
}

// Packs the variadic arguments into a va_list, because CountFormatted takes one.
int CountOf(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int count = Simple::CountFormatted(format, args);
    va_end(args);
    return count;
}

TEST(Format, CountFormatted) {
    // "abcdef" (6) plus a space (1) plus "0001" (4) is 11.
    EXPECT_EQ(11, CountOf(L"%s %.4i", L"abcdef", 1));
    EXPECT_EQ(0, CountOf(L""));
    EXPECT_EQ(-1, CountOf(nullptr));
}

// What the platform's own printf makes of the same format and arguments,
// as FormatInto did before it had a fast path.
std::wstring PlatformFormatted(int size, const wchar_t* format, ...) {
    // _vsnwprintf gets size - 1 slots, and the code writes the terminator itself at size - 1. This
    // is needed because a full or overflowing output may be left unterminated. The result is at
    // most size - 1 characters in size slots. Any negative count is reported as -1.
    std::vector<wchar_t> buffer(size + 1, L'#');
    va_list args;
    va_start(args, format);
    const int count = _vsnwprintf(buffer.data(), size - 1, format, args);
    va_end(args);
    buffer[size - 1] = 0;
    if (count >= 0) {
        buffer[count] = 0;
    }
    return std::to_wstring(count < 0 ? -1 : count) + L"|" + buffer.data();
}

std::wstring Formatted(int size, const wchar_t* format, ...) {
    std::vector<wchar_t> buffer(size + 1, L'#');
    va_list args;
    va_start(args, format);
    // The raw count goes into the result, so FormatInto must answer exactly what the platform
    // model reports, -1 included.
    const int count = Simple::FormatInto(buffer.data(), size, format, args);
    va_end(args);
    EXPECT_EQ(L'#', buffer[size]) << "wrote past the buffer";
    return std::to_wstring(count) + L"|" + buffer.data();
}

// Every format line the server writes, and the conversions around them,
// against the platform's printf: the fast path must not change a character.
TEST(Format, FastPathWritesWhatThePlatformWrites) {
    const wchar_t* nullWide = nullptr;
    const char* nullBytes = nullptr;
    void* pointer = reinterpret_cast<void*>(static_cast<uintptr_t>(0x7FFE1234));
    // The sizes run from room for the terminator alone up to more than any of these lines needs,
    // so each format is cut at several places.
    for (int size : {1, 2, 8, 9, 30, 512}) {
        EXPECT_EQ(PlatformFormatted(size, L"Found shell: %.8X - %S\n", 0x53684131, "Caf\xe9 \xff"),
                  Formatted(size, L"Found shell: %.8X - %S\n", 0x53684131, "Caf\xe9 \xff")) << size;
        // Covers INT_MIN, a literal %%, and zero padding of a negative number with a precision.
        EXPECT_EQ(PlatformFormatted(size, L"  \"%s\": %i,%d|%%|%.4x|%.2i|%.4i\n", L"k\u00e9y", -5, INT_MIN, 0xE9, 7, -3),
                  Formatted(size, L"  \"%s\": %i,%d|%%|%.4x|%.2i|%.4i\n", L"k\u00e9y", -5, INT_MIN, 0xE9, 7, -3))
            << size;
        // Null strings of either width and null pointers, side by side.
        EXPECT_EQ(PlatformFormatted(size, L"%s|%S|%p|%p", nullWide, nullBytes, pointer, nullptr),
                  Formatted(size, L"%s|%S|%p|%p", nullWide, nullBytes, pointer, nullptr)) << size;
        // Zero in hex, a precision wider than eight digits, and unsigned arguments.
        EXPECT_EQ(PlatformFormatted(size, L"%x %X %.8X %i %.16X", 0u, 0xABCDEFu, -1, 0, 0x1234),
                  Formatted(size, L"%x %X %.8X %i %.16X", 0u, 0xABCDEFu, -1, 0, 0x1234)) << size;
        EXPECT_EQ(PlatformFormatted(size, L""), Formatted(size, L"")) << size;
    }
    // Every byte value from 1 to 255 goes through %S, so no byte can widen differently from the
    // platform.
    std::string everyByte;
    for (int byte = 1; byte < 256; ++byte) {
        everyByte += static_cast<char>(byte);
    }
    EXPECT_EQ(PlatformFormatted(512, L"%S", everyByte.c_str()), Formatted(512, L"%S", everyByte.c_str()));
}

// Conversions the fast path leaves to the platform come out as it writes them.
TEST(Format, OtherConversionsStayThePlatforms) {
    // Width, left alignment, %c, %u above INT_MAX, %.0i of zero and a twenty-digit precision.
    EXPECT_EQ(PlatformFormatted(64, L"%5i|%-4s|%c|%u|%.0i|%.20i", 42, L"ab", L'z', 3000000000u, 0, 1),
              Formatted(64, L"%5i|%-4s|%c|%u|%.0i|%.20i", 42, L"ab", L'z', 3000000000u, 0, 1));
    // A fixed expectation as well, so the comparison cannot pass on two equally wrong outputs.
    EXPECT_STREQ(L"   42|ab  |z", Format(L"%5i|%-4s|%c", 42, L"ab", L'z').GetString());
    // A precision that cuts a string, a 64-bit argument, and %.2% all fall through to the
    // platform.
    EXPECT_EQ(PlatformFormatted(64, L"%.3s|%I64d|%.2%", L"abcdef", 1234567890123LL),
              Formatted(64, L"%.3s|%I64d|%.2%", L"abcdef", 1234567890123LL));
}

}  // namespace
