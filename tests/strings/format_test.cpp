#include "simple/format.h"

#include <gtest/gtest.h>

#include <string>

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
    EXPECT_EQ(std::wstring(digits, L'0'), Format(L"%p", static_cast<void*>(nullptr)).GetString());
    EXPECT_EQ(std::wstring(digits - 6, L'0') + L"40ABCD",
              Format(L"%p", reinterpret_cast<void*>(0x40ABCD)).GetString());
}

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
    EXPECT_EQ(6, text.GetCapacity());

    CStringW empty = Format(L"%s", L"");
    EXPECT_TRUE(empty.HasStorage());
    EXPECT_EQ(0, empty.Length());
}

TEST(Format, FormatToBufferNeverWritesPastTheBuffer) {
    wchar_t buffer[8];
    for (wchar_t& c : buffer) {
        c = L'#';
    }
    EXPECT_EQ(-1, Simple::FormatToBuffer(buffer, 4, L"%s", L"too long"));
    EXPECT_EQ(0, buffer[3]);
    EXPECT_EQ(L'#', buffer[4]);

    EXPECT_EQ(3, Simple::FormatToBuffer(buffer, 4, L"%s", L"fit"));
    EXPECT_STREQ(L"fit", buffer);
    EXPECT_EQ(-1, Simple::FormatToBuffer(buffer, 0, L"x"));
}

int CountOf(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int count = Simple::CountFormatted(format, args);
    va_end(args);
    return count;
}

TEST(Format, CountFormatted) {
    EXPECT_EQ(11, CountOf(L"%s %.4i", L"abcdef", 1));
    EXPECT_EQ(0, CountOf(L""));
    EXPECT_EQ(-1, CountOf(nullptr));
}

}  // namespace
