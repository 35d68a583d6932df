/*
 * CStringW and CStringA keep their text in a reference-counted block that copies share. A write
 * through Insert or Reserve first copies a shared block, so other holders never see the change. A
 * null source leaves a string without storage, while empty text gives it storage. FailHeapAfter
 * makes allocations fail, so the tests can show that a failed write leaves the string and its
 * sharing as they were.
 */
#include "simple/string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>

#include "simple/heap.h"

namespace {

using Simple::CStringA;
using Simple::CStringW;

// Insert at -1 appends. Because the block is shared, the copy gets a block of its own, and both
// counts drop to 1.
TEST(SharedString, CopySharesTheBlockAndWriteCopiesIt) {
    CStringW source(L"abc");
    CStringW copy(source);
    EXPECT_EQ(source.GetString(), copy.GetString());
    EXPECT_EQ(2, source.GetReferenceCount());

    ASSERT_TRUE(copy.Insert(-1, L"d"));
    EXPECT_STREQ(L"abc", source.GetString());
    EXPECT_STREQ(L"abcd", copy.GetString());
    EXPECT_NE(source.GetString(), copy.GetString());
    EXPECT_EQ(1, source.GetReferenceCount());
    EXPECT_EQ(1, copy.GetReferenceCount());
}

// Three holders share one block: the only release comes when the last of them goes out of scope.
TEST(SharedString, ReleasingCopiesFreesTheBlockOnlyWithTheLast) {
    const long releasesBefore = Simple::GetHeapCounters().releases;
    {
        CStringA first("text");
        {
            CStringA second = first;
            CStringA third;
            third = second;
            EXPECT_EQ(3, first.GetReferenceCount());
        }
        EXPECT_EQ(1, first.GetReferenceCount());
        EXPECT_EQ(releasesBefore, Simple::GetHeapCounters().releases);
    }
    EXPECT_EQ(releasesBefore + 1, Simple::GetHeapCounters().releases);
}

TEST(SharedString, AssignmentFromTextGivesStorageEvenWhenEmpty) {
    CStringW empty(L"");
    EXPECT_TRUE(empty.HasStorage());
    EXPECT_EQ(0, empty.Length());

    CStringW none(static_cast<const wchar_t*>(nullptr));
    EXPECT_FALSE(none.HasStorage());
    EXPECT_EQ(0, none.Length());

    CStringW self(L"keep");
    // The source points into the string's own block, "keep" + 1, yet "eep" comes out whole.
    self = self.GetString() + 1;
    EXPECT_STREQ(L"eep", self.GetString());
}

// Position -1 and a position equal to the length both append.
TEST(SharedString, InsertCases) {
    struct {
        const wchar_t* start;
        int position;
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"cd", 0, L"ab", L"abcd"},
        {L"cd", -1, L"ab", L"cdab"},
        {L"ad", 1, L"bc", L"abcd"},
        {L"ab", 2, L"cd", L"abcd"},
        {L"", 0, L"x", L"x"},
    };
    for (const auto& c : cases) {
        CStringW text(c.start);
        ASSERT_TRUE(text.Insert(c.position, c.text)) << c.expected;
        EXPECT_STREQ(c.expected, text.GetString());
        EXPECT_EQ(static_cast<int>(std::wcslen(c.expected)), text.Length());
    }

    CStringW text(L"abc");
    // A position past the length (4 in "abc") is refused, and the text stays as it was.
    EXPECT_FALSE(text.Insert(4, L"x"));
    EXPECT_STREQ(L"abc", text.GetString());
    // The count limits how many characters are inserted: two of "xyz".
    ASSERT_TRUE(text.Insert(0, L"xyz", 2));
    EXPECT_STREQ(L"xyabc", text.GetString());
}

TEST(SharedString, InsertOfNothing) {
    CStringW wide;
    // Inserting zero characters into a string without storage leaves it without storage.
    EXPECT_TRUE(wide.Insert(-1, L"abc", 0));
    EXPECT_FALSE(wide.HasStorage());

    CStringA bytes;
    // Inserting empty text gives the string storage.
    EXPECT_TRUE(bytes.Insert(-1, ""));
    EXPECT_TRUE(bytes.HasStorage());
    EXPECT_EQ(0, bytes.Length());
}

TEST(SharedString, InsertOfOwnTextSurvivesTheBlockMoving) {
    CStringA text("abcdefgh");
    // The inserted text lies in the block being grown, and "efgh" must still come out even if the
    // block moves.
    ASSERT_TRUE(text.Insert(-1, text.GetString() + 4));
    EXPECT_STREQ("abcdefghefgh", text.GetString());
}

TEST(SharedString, SoleOwnerAppendDoublesCapacity) {
    CStringW text;
    ASSERT_NE(nullptr, text.Reserve(10));
    // A second Reserve of the same size on the sole owner writes into the same block; the
    // terminator at [0] makes the length 0.
    text.Reserve(10)[0] = 0;
    // Ten appends stay within capacity 10; the eleventh doubles it to 20.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(text.Insert(-1, L"x"));
        EXPECT_EQ(10, text.GetCapacity());
    }
    ASSERT_TRUE(text.Insert(-1, L"x"));
    EXPECT_EQ(20, text.GetCapacity());
    EXPECT_EQ(11, text.Length());
}

TEST(SharedString, ReserveOfASharedBlockKeepsContentAndLeavesTheSharerAlone) {
    CStringA source("hello");
    CStringA copy = source;
    // Reserving less than a shared block holds copies only the first three characters, so memcmp
    // checks them without a terminator. The source is not touched.
    char* buffer = copy.Reserve(3);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(0, std::memcmp(buffer, "hel", 3));
    EXPECT_STREQ("hello", source.GetString());
    EXPECT_EQ(3, copy.GetCapacity());

    CStringA roomy = source;
    char* larger = roomy.Reserve(20);
    // A larger reserve keeps all of "hello" with its terminator.
    EXPECT_STREQ("hello", larger);
}

TEST(SharedString, LengthIsCountedOnFirstUse) {
    CStringW text;
    wchar_t* buffer = text.Reserve(8);
    ASSERT_NE(nullptr, buffer);
    std::wcscpy(buffer, L"four");
    // Text written through the Reserve buffer is counted when Length is first asked for.
    EXPECT_EQ(4, text.Length());
}

TEST(SharedString, OutOfMemoryLeavesStringsUnchanged) {
    CStringW text(L"abc");
    Simple::FailHeapAfter(0);
    EXPECT_EQ(nullptr, text.Reserve(1000));
    EXPECT_STREQ(L"abc", text.GetString());

    CStringW copy = text;
    Simple::FailHeapAfter(0);
    // The failed insert leaves the copy still sharing the block, so the count stays 2.
    EXPECT_FALSE(copy.Insert(-1, L"def"));
    EXPECT_STREQ(L"abc", copy.GetString());
    EXPECT_EQ(2, text.GetReferenceCount());

    Simple::FailHeapAfter(0);
    CStringA bytes("xyz");
    EXPECT_FALSE(bytes.HasStorage());
    // Resets failure injection so that later tests can allocate.
    Simple::FailHeapAfter(-1);
}

TEST(SharedString, AbsurdSizesAreRefused) {
    CStringW text;
    EXPECT_EQ(nullptr, text.Reserve(-5));
    // A negative size and 0x7FFFFFFF are refused before anything is allocated.
    EXPECT_EQ(nullptr, text.Reserve(0x7FFFFFFF));
    EXPECT_FALSE(text.HasStorage());
}

}  // namespace
