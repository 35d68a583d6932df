/*
 * Tests the server's channel writers, which format a wide printf-style message, encode it as UTF-8
 * and write it behind a level word and a colon. Each test reads the written bytes through
 * COutputCapture, whose Take hands back only what was written since the previous Take. Heap
 * counters show that ordinary lines take no memory from the heap, and FailHeapAfter shows what a
 * long line does when memory runs out. OneLine and OneLineText are checked for how they escape
 * line feeds in plugin text.
 */
#include "server/channel.h"

#include <gtest/gtest.h>

#include <string>

#include "simple/heap.h"
#include "tests/support/output_capture.h"

namespace {

TEST(Channel, EachWriterPutsItsLevelWordAndColonInFront) {
    COutputCapture capture;
    LogInfo(L"Freed\n");
    EXPECT_EQ("info:Freed\n", capture.Take());
    // The report writer's level word is ">", so its lines start ">:".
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
    // Nothing is added between messages: no line feed is supplied, and an empty message still
    // writes its prefix.
    EXPECT_EQ("info:no line feedinfo:two\nlines\nwarn:>:", capture.Take());
}

TEST(Channel, TextGoesOutAsUtf8) {
    COutputCapture capture;
    // %s takes a wide string and %S a narrow one; the narrow byte ends up as the same two UTF-8
    // bytes as the wide é before it.
    LogInfo(L"%s|%S\n", L"caf\u00e9 \u20ac \xd83c\xdfb9", "\xe9");
    EXPECT_EQ("info:caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9|\xc3\xa9\n", capture.Take());
    // An unpaired surrogate is not dropped; it becomes a fixed three-byte sequence.
    LogInfo(L"a%sb\n", L"\xd800");
    // The literal is split so that the "b" is not read as part of the \xbd hex escape.
    EXPECT_EQ("info:a\xef\xbf\xbd" "b\n", capture.Take());
}

TEST(Channel, PluginTextIsKeptOnOneLine) {
    // Each line feed becomes the two characters backslash and n; carriage returns and other bytes
    // pass through unchanged.
    EXPECT_STREQ("a\\nb\\n\\n", OneLine("a\nb\n\n").GetString());
    EXPECT_STREQ("plain \r\xe9", OneLine("plain \r\xe9").GetString());
    EXPECT_STREQ("", OneLine("").GetString());
    // Null text gives a string with no storage, unlike empty text, which gives an empty string.
    EXPECT_FALSE(OneLine(nullptr).HasStorage());
}

TEST(Channel, OneLineTextCopiesOnlyTextThatHasALineFeed) {
    const char plain[] = "plain \r\xe9";
    Simple::CStringA copy;
    // Text without a line feed comes back as the caller's own pointer, and the copy is left
    // without storage.
    EXPECT_EQ(plain, OneLineText(plain, copy));
    EXPECT_FALSE(copy.HasStorage());
    EXPECT_EQ(nullptr, OneLineText(nullptr, copy));
    EXPECT_STREQ("a\\nb", OneLineText("a\nb", copy));
    // When a copy is needed, the returned pointer is the copy's own buffer.
    EXPECT_EQ(copy.GetString(), OneLineText("a\nb", copy));
}

TEST(Channel, AnOrdinaryLineTakesNoMemoryFromTheHeap) {
    COutputCapture capture;
    // The longest message that fits the stack, in characters of three UTF-8 bytes.
    const std::wstring longest(511, L'\u20ac');
    const Simple::SHeapCounters before = Simple::GetHeapCounters();
    // %.8X pads to eight upper-case hex digits, so 7 later prints as 00000007.
    LogReport(L"        \"%.8X\": \"%s\",\n", 0x53684131, L"Shell Alpha \u00e9");
    LogInfo(L"Found shell: %.8X - %S\n", 7, "ready:");
    LogError(L"%s", longest.c_str());
    const Simple::SHeapCounters after = Simple::GetHeapCounters();
    // An unchanged allocation count across all three lines, the longest included, shows that stack
    // buffers held every one of them.
    EXPECT_EQ(before.allocations, after.allocations);
    std::string expected = ">:        \"53684131\": \"Shell Alpha \xc3\xa9\",\ninfo:Found shell: 00000007 - ready:\nerror:";
    for (size_t i = 0; i < longest.size(); ++i) {
        expected += "\xe2\x82\xac";
    }
    EXPECT_EQ(expected, capture.Take());
}

// Texts around the size where a line stops fitting the stack (511 and 512
// characters of message), in ASCII and in characters of three UTF-8 bytes.
TEST(Channel, LongLinesGoOutWhole) {
    COutputCapture capture;
    for (size_t length : {510u, 511u, 512u, 513u, 2000u}) {
        const std::wstring text(length, L'x');
        LogInfo(L"%s\n", text.c_str());
        // Streaming the length names the failing size in the test output.
        EXPECT_EQ("info:" + std::string(length, 'x') + "\n", capture.Take()) << length;
    }
    for (size_t length : {510u, 511u, 512u, 700u}) {
        const std::wstring text(length, L'\u20ac');
        std::string utf8;
        for (size_t i = 0; i < length; ++i) {
            utf8 += "\xe2\x82\xac";
        }
        LogWarn(L"%s", text.c_str());
        EXPECT_EQ("warn:" + utf8, capture.Take()) << length;
    }
}

TEST(Channel, WithoutMemoryALongLineIsCutShortNeverCorrupted) {
    COutputCapture capture;
    const std::wstring text(600, L'y');
    // Allocations in order: the message's room, the line's room.
    struct {
        long failure;
        std::string expected;
    } cases[] = {{0, "info:"}, {1, "info:"}, {2, "info:" + std::string(600, 'y') + "\n"}};
    for (const auto& c : cases) {
        Simple::FailHeapAfter(c.failure);
        LogInfo(L"%s\n", text.c_str());
        // -1 stops the injected failures, so that Take and later cases allocate normally.
        Simple::FailHeapAfter(-1);
        EXPECT_EQ(c.expected, capture.Take()) << c.failure;
    }
}

TEST(Channel, AMessageEndsAtItsFirstTerminator) {
    COutputCapture capture;
    // %c with 0 puts a terminator in the message, so the text after it, line feed included, never
    // goes out.
    LogInfo(L"before%cafter\n", 0);
    EXPECT_EQ("info:before", capture.Take());
}

}  // namespace
