#include "scan/escape_json.h"

#include <gtest/gtest.h>

#include <string>

#include "simple/heap.h"

namespace {

TEST(EscapeJsonString, EveryRowOfTheTable) {
    const struct {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"\b", L"\\b"},
        {L"\t", L"\\t"},
        {L"\n", L"\\n"},
        {L"\f", L"\\f"},
        {L"\r", L"\\r"},
        {L"\"", L"\\\""},
        {L"/", L"\\/"},
        {L"\\", L"\\\\"},
        {L"\x0001", L"\\u0001"},
        {L"\x000b", L"\\u000b"},
        {L"\x001f", L"\\u001f"},
        {L"\x007f", L"\\u007f"},
        {L"\x0080", L"\\u0080"},
        {L"\x00e9", L"\\u00e9"},
        {L"\xabcd", L"\\uabcd"},
        {L"\xffff", L"\\uffff"},
        {L"\U0001F3B9", L"\\ud83c\\udfb9"},
        {L"\xd800", L"\\ud800"},
        {L"x\xdc00y", L"x\\udc00y"},
        {L"a\tb\"c/d\\e", L"a\\tb\\\"c\\/d\\\\e"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.expected, EscapeJsonString(c.text).GetString())
            << "first unit " << static_cast<unsigned>(c.text[0]);
        CEscapedTextRoom room;
        EXPECT_STREQ(c.expected, EscapeJsonString(c.text, room)) << "first unit " << static_cast<unsigned>(c.text[0]);
    }
}

TEST(EscapeJsonString, PrintableAsciiPassesExceptQuoteSlashAndBackslash) {
    std::wstring text;
    std::wstring expected;
    for (wchar_t unit = 0x20; unit <= 0x7E; ++unit) {
        text += unit;
        if (unit == L'"' || unit == L'/' || unit == L'\\') {
            expected += L'\\';
        }
        expected += unit;
    }
    EXPECT_STREQ(expected.c_str(), EscapeJsonString(text.c_str()).GetString());
}

TEST(EscapeJsonString, NullAndEmptyGiveEmptyTextWithStorage) {
    const wchar_t* inputs[] = {nullptr, L""};
    for (const wchar_t* input : inputs) {
        Simple::CStringW escaped = EscapeJsonString(input);
        EXPECT_TRUE(escaped.HasStorage()) << "\"%s\" would print (null)";
        EXPECT_EQ(0, escaped.Length());
        CEscapedTextRoom room;
        EXPECT_STREQ(L"", EscapeJsonString(input, room));
    }
}

TEST(EscapeJsonString, LongTextIsEscapedWhole) {
    std::wstring text;
    std::wstring expected;
    for (int i = 0; i < 5000; ++i) {
        text += (i % 2) ? L'\x00e9' : L'a';
        expected += (i % 2) ? L"\\u00e9" : L"a";
    }
    Simple::CStringW escaped = EscapeJsonString(text.c_str());
    EXPECT_EQ(static_cast<int>(expected.size()), escaped.Length());
    EXPECT_STREQ(expected.c_str(), escaped.GetString());
    // Far more than the room holds on the stack: the heap takes it whole.
    CEscapedTextRoom room;
    EXPECT_STREQ(expected.c_str(), EscapeJsonString(text.c_str(), room));
}

TEST(EscapeJsonString, RoomThatFindsNoMemoryGivesAnEmptyText) {
    const std::wstring text(2000, L'a');
    CEscapedTextRoom room;
    Simple::FailHeapAfter(0);
    EXPECT_STREQ(L"", EscapeJsonString(text.c_str(), room));
    Simple::FailHeapAfter(-1);
}

}  // namespace
