#include "server/channel.h"

#include <gtest/gtest.h>

#include "simple/heap.h"
#include "tests/support/output_capture.h"

namespace {

TEST(Channel, EachWriterPutsItsLevelWordAndColonInFront) {
    COutputCapture capture;
    LogInfo(L"Freed\n");
    EXPECT_EQ("info:Freed\n", capture.Take());
    LogReport(L"}\n");
    EXPECT_EQ(">:}\n", capture.Take());
    LogError(L"%s\n", L"Bad magic");
    EXPECT_EQ("error:Bad magic\n", capture.Take());
    LogWarn(L"Unhandled audioMaster opCode - %i\n", -1);
    EXPECT_EQ("warn:Unhandled audioMaster opCode - -1\n", capture.Take());
}

TEST(Channel, WritesTheMessageAsItStands) {
    COutputCapture capture;
    LogInfo(L"no line feed");
    LogInfo(L"two\nlines\n");
    LogWarn(L"");
    LogReport(L"%s", L"");
    EXPECT_EQ("info:no line feedinfo:two\nlines\nwarn:>:", capture.Take());
}

TEST(Channel, TextGoesOutAsUtf8) {
    COutputCapture capture;
    LogInfo(L"%s|%S\n", L"caf\u00e9 \u20ac \xd83c\xdfb9", "\xe9");
    EXPECT_EQ("info:caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9|\xc3\xa9\n", capture.Take());
    LogInfo(L"a%sb\n", L"\xd800");
    EXPECT_EQ("info:a\xef\xbf\xbd" "b\n", capture.Take());
}

TEST(Channel, PluginTextIsKeptOnOneLine) {
    EXPECT_STREQ("a\\nb\\n\\n", OneLine("a\nb\n\n").GetString());
    EXPECT_STREQ("plain \r\xe9", OneLine("plain \r\xe9").GetString());
    EXPECT_STREQ("", OneLine("").GetString());
    EXPECT_FALSE(OneLine(nullptr).HasStorage());
}

TEST(Channel, WithoutMemoryALineIsCutShortNeverCorrupted) {
    COutputCapture capture;
    // Allocations in order: the level copy, its growth for ":", the message,
    // its UTF-8 form, the line's growth for it.
    struct {
        long failure;
        const char* expected;
    } cases[] = {{0, ""}, {1, ""}, {2, "info:"}, {3, "info:"}, {4, "info:"}, {5, "info:kept 1\n"}};
    for (const auto& c : cases) {
        Simple::FailHeapAfter(c.failure);
        LogInfo(L"kept %i\n", 1);
        Simple::FailHeapAfter(-1);
        EXPECT_EQ(c.expected, capture.Take()) << c.failure;
    }
}

}  // namespace
