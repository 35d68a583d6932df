/*
 * Checks that CInlineBuffer<wchar_t, 8>::Room gives up to eight elements from inside the object
 * and more from the heap. A later smaller request hands the heap block back. The heap counters
 * from simple/heap show each allocation and release. FailHeapAfter makes allocations fail until it
 * is reset with -1.
 */
#include "simple/inline_buffer.h"

#include <gtest/gtest.h>

#include "simple/heap.h"

namespace {

using CRoom = Simple::CInlineBuffer<wchar_t, 8>;

long AllocationsSoFar() {
    return Simple::GetHeapCounters().allocations;
}

TEST(InlineBuffer, RoomThatFitsComesFromTheObjectItself) {
    CRoom room;
    const long before = AllocationsSoFar();
    wchar_t* small = room.Room(8);
    ASSERT_NE(nullptr, small);
    small[7] = L'x';
    // Room(0) answers the same inline pointer and allocates nothing.
    EXPECT_EQ(small, room.Room(0));
    EXPECT_EQ(before, AllocationsSoFar());
}

// Room(9) allocates, Room(2) releases, Room(100) allocates again, and the destructor releases
// that: two of each.
TEST(InlineBuffer, LargerRoomComesFromTheHeapAndGoesWithTheObject) {
    const Simple::SHeapCounters before = Simple::GetHeapCounters();
    {
        CRoom room;
        wchar_t* inline_ = room.Room(1);
        wchar_t* large = room.Room(9);
        ASSERT_NE(nullptr, large);
        EXPECT_NE(inline_, large);
        large[8] = L'x';
        // A later call gives the heap room back.
        EXPECT_EQ(inline_, room.Room(2));
        EXPECT_EQ(before.releases + 1, Simple::GetHeapCounters().releases);
        ASSERT_NE(nullptr, room.Room(100));
    }
    const Simple::SHeapCounters after = Simple::GetHeapCounters();
    EXPECT_EQ(before.allocations + 2, after.allocations);
    EXPECT_EQ(before.releases + 2, after.releases);
}

TEST(InlineBuffer, WithoutHeapMemoryOnlyTheInlineRoomIsThere) {
    CRoom room;
    Simple::FailHeapAfter(0);
    EXPECT_EQ(nullptr, room.Room(9));
    Simple::FailHeapAfter(-1);
    EXPECT_NE(nullptr, room.Room(8));
    // An element count whose byte size overflows size_t is refused rather than wrapped.
    EXPECT_EQ(nullptr, room.Room(SIZE_MAX / sizeof(wchar_t) + 1));
}

}  // namespace
