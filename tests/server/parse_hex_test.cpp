/*
 * Table tests for ParseHex, which reads hex digits in either case and returns a pointer just past
 * the last one, or null when the text does not start with a digit. When there are more than eight
 * digits, only the low 32 bits are kept: "123456789" gives 0x23456789. A leading "0x", a space or
 * a sign stops it at once.
 */
#include "server/parse_hex.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseHex, Cases) {
    struct {
        const wchar_t* text;
        unsigned int value;
        int stop;  // position of the returned pointer, -1 for null
    } cases[] = {
        {L"1A4", 0x1A4, 3},
        {L"1a4zz", 0x1A4, 3},
        {L"0x1A4", 0, 1},
        {L"deadBEEF", 0xDEADBEEF, 8},
        {L"123456789", 0x23456789, 9},
        {L"FFFFFFFFF", 0xFFFFFFFF, 9},
        {L"0", 0, 1},
        {L"", 0, -1},
        {L"zz", 0, -1},
        {L" 1", 0, -1},
        {L"-1", 0, -1},
        {L"1f>", 0x1F, 2},
    };
    for (const auto& c : cases) {
        // The fill value shows whether ParseHex wrote the value; every null case expects 0, so it
        // still writes 0 when no digit is found.
        unsigned int value = 0xCCCCCCCC;
        const wchar_t* stop = ParseHex(c.text, &value);
        EXPECT_EQ(c.value, value) << c.text;
        if (c.stop < 0) {
            EXPECT_EQ(nullptr, stop) << c.text;
        } else {
            EXPECT_EQ(c.text + c.stop, stop) << c.text;
        }
    }
}

TEST(ParseHex, NullTextLeavesTheValueUnwritten) {
    unsigned int value = 77;
    // Null text returns null before writing anything, so the 77 survives.
    EXPECT_EQ(nullptr, ParseHex(nullptr, &value));
    EXPECT_EQ(77u, value);
}

}  // namespace
