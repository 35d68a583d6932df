/*
 * Checks Simple::WidenBytes, Utf8ToWide, WideToUtf8 and WideToUtf8Into. WidenBytes maps each byte
 * to the code point of the same value. The UTF-8 routines replace invalid input with U+FFFD and go
 * on after it. A null source gives a string without storage, while empty text gives storage.
 * WideToUtf8Into writes without a terminator and answers 0 when the result does not fit.
 */
#include "simple/text_conversion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

using Simple::CStringA;
using Simple::CStringW;

TEST(TextConversion, WidenBytesKeepsEveryByteValue) {
    // Five bytes give five units, and 0x80 to 0xFF keep their values.
    CStringW wide = Simple::WidenBytes("A\x7f\x80\xe9\xff");
    EXPECT_STREQ(L"A\u007f\u0080\u00e9\u00ff", wide.GetString());
    EXPECT_EQ(5, wide.Length());
    EXPECT_FALSE(Simple::WidenBytes(nullptr).HasStorage());
    EXPECT_TRUE(Simple::WidenBytes("").HasStorage());
}

// A four-byte sequence becomes a surrogate pair. A lone 0xFF gives one U+FFFD, and decoding
// resumes at the next byte.
TEST(TextConversion, Utf8ToWide) {
    struct {
        const char* utf8;
        const wchar_t* wide;
    } cases[] = {
        {"C:\\plug.dll", L"C:\\plug.dll"},
        {"caf\xc3\xa9 \xe2\x82\xac", L"caf\u00e9 \u20ac"},
        {"\xf0\x9f\x8e\xb9", L"\xd83c\xdfb9"},
        {"a\xff" "b", L"a\ufffd" "b"},
        {"\xc3", L"\ufffd"},
        {"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.wide, Simple::Utf8ToWide(c.utf8).GetString()) << c.utf8;
    }
    EXPECT_FALSE(Simple::Utf8ToWide(nullptr).HasStorage());
}

// A sequence cut short by the end of the text ends in U+FFFD and the text ends
// there: nothing of the buffer behind it may be read as text.
TEST(TextConversion, Utf8ToWideEndsWhereTheTextEnds) {
    struct {
        const char* utf8;
        const wchar_t* wide;
    } cases[] = {
        {"ab\xef", L"ab\ufffd"},
        {"ab\xe2\x82", L"ab\ufffd"},
        {"ab\xf0\x9f\x8e", L"ab\ufffd"},
        {"ab\xf0", L"ab\ufffd"},
    };
    for (const auto& c : cases) {
        // A block just freed, full of letters, is where the result is likely to land.
        const size_t size = 64;
        void* dirty = std::malloc(size);
        std::memset(dirty, 'x', size);
        std::free(dirty);
        const CStringW wide = Simple::Utf8ToWide(c.utf8);
        EXPECT_STREQ(c.wide, wide.GetString()) << c.utf8;
        // Each case is two letters and one cut-short sequence, so exactly three units must result.
        EXPECT_EQ(3, wide.Length()) << c.utf8;
    }
}

// Unpaired surrogates, high or low, at the end or mid-text, each encode as the three bytes of
// U+FFFD.
TEST(TextConversion, WideToUtf8) {
    struct {
        const wchar_t* wide;
        const char* utf8;
    } cases[] = {
        {L"plain", "plain"},
        {L"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac"},
        {L"\xd83c\xdfb9", "\xf0\x9f\x8e\xb9"},
        {L"a\xd800" L"b", "a\xef\xbf\xbd" "b"},
        {L"\xdc00", "\xef\xbf\xbd"},
        {L"a\xd800", "a\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        CStringA utf8 = Simple::WideToUtf8(c.wide);
        EXPECT_STREQ(c.utf8, utf8.GetString());
        // The same bytes, without a terminator, in a caller's room.
        char room[32];
        const int units = static_cast<int>(wcslen(c.wide));
        // Three bytes per UTF-16 unit is always enough, since a surrogate pair needs four bytes
        // for two units.
        const int bytes = Simple::WideToUtf8Into(c.wide, units, room, 3 * units);
        EXPECT_EQ(std::string(c.utf8), std::string(room, bytes));
    }
    EXPECT_FALSE(Simple::WideToUtf8(nullptr).HasStorage());
}

TEST(TextConversion, WideToUtf8IntoAnswersZeroForWhatDoesNotFitAndStaysInItsRoom) {
    char room[8] = "unused";
    // Two euro signs need six bytes, one more than the room allows, so the call answers 0.
    // room[5], the 'd' of "unused", is left alone.
    EXPECT_EQ(0, Simple::WideToUtf8Into(L"\u20ac\u20ac", 2, room, 5));
    EXPECT_EQ('d', room[5]);
    EXPECT_EQ(0, Simple::WideToUtf8Into(L"abcdef", 6, room, 5));
    EXPECT_EQ('d', room[5]);
    // Zero units or a null source answer 0.
    EXPECT_EQ(0, Simple::WideToUtf8Into(L"abc", 0, room, 8));
    EXPECT_EQ(0, Simple::WideToUtf8Into(nullptr, 3, room, 8));
    std::memcpy(room, "unused", 7);
    // Only "ab" is written, without a terminator, so "unused" becomes "abused".
    EXPECT_EQ(2, Simple::WideToUtf8Into(L"ab|", 2, room, 8));
    EXPECT_EQ("abused", std::string(room));
}

}  // namespace
