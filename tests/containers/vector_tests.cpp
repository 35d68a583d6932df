/*
 * Tests the owning pointer vector: its capacity growth, that destruction deletes the elements it
 * holds, and that an Add whose array cannot grow keeps the old contents and deletes the new
 * element. SCountedElement counts deletions through a static counter that the fixture resets
 * before each case. SHeapDelta measures the heap use of the vector's array and any strings between
 * its construction and a later call. TearDown turns off any armed heap failure, so it cannot reach
 * the next case.
 */
#include <gtest/gtest.h>

#include <vector>

#include "scan/shell_info.h"
#include "simple/heap.h"
#include "simple/policies.h"
#include "simple/vector.h"

namespace {

// Counts how many of its kind have been deleted.
struct SCountedElement {
    // The counter is static and shared by every case, which is why SetUp sets it back to 0.
    static int destroyed;
    explicit SCountedElement(int tag) : tag(tag) {}
    ~SCountedElement() { ++destroyed; }
    int tag;
};
int SCountedElement::destroyed = 0;

// SOwnedPtr makes the vector delete each non-null element when the vector is destroyed.
typedef Simple::CVector<SCountedElement*, Simple::SOwnedPtr, SCountedElement*> CCountedVector;

struct SHeapDelta {
    Simple::SHeapCounters start = Simple::GetHeapCounters();
    long Allocations() const { return Simple::GetHeapCounters().allocations - start.allocations; }
    long Releases() const { return Simple::GetHeapCounters().releases - start.releases; }
};

class VectorTest : public ::testing::Test {
protected:
    void SetUp() override { SCountedElement::destroyed = 0; }
    void TearDown() override { Simple::FailHeapAfter(-1); }
};

TEST_F(VectorTest, CapacityGrowsTo16Then34Then70Then142KeepingElements) {
    // Count of elements after an Add, and the capacity it must have then.
    const struct {
        int count;
        int capacity;
    } steps[] = {{1, 16}, {16, 16}, {17, 34}, {34, 34}, {35, 70}, {70, 70}, {71, 142}, {142, 142}, {143, 286}};
    SHeapDelta heap;
    {
        CCountedVector vector;
        EXPECT_EQ(0, vector.GetCapacity());
        int added = 0;
        for (const auto& step : steps) {
            while (added < step.count) {
                vector.Add(new SCountedElement(added));
                ++added;
            }
            EXPECT_EQ(step.count, vector.GetCount());
            EXPECT_EQ(step.capacity, vector.GetCapacity()) << "after " << step.count << " elements";
        }
        for (int i = 0; i < vector.GetCount(); ++i) {
            // Tags equal insertion positions, so any element lost or reordered by a resize shows
            // here.
            ASSERT_EQ(i, vector.GetAt(i)->tag) << "element moved while growing";
        }
        EXPECT_EQ(1, heap.Allocations()) << "one array, resized in place of new ones";
        EXPECT_EQ(0, SCountedElement::destroyed);
    }
    // Destruction deletes all 143 elements and frees the one array.
    EXPECT_EQ(143, SCountedElement::destroyed);
    EXPECT_EQ(1, heap.Releases());
}

TEST_F(VectorTest, DestructionDeletesOwnedElementsAndSkipsNullOnes) {
    SHeapDelta heap;
    {
        CCountedVector vector;
        vector.Add(new SCountedElement(0));
        vector.Add(nullptr);
        vector.Add(new SCountedElement(2));
        vector.Add(nullptr);
        EXPECT_EQ(4, vector.GetCount());
        EXPECT_EQ(nullptr, vector.GetAt(1));
        EXPECT_EQ(2, vector.GetAt(2)->tag);
    }
    // Of the four slots, only the two non-null elements are deleted.
    EXPECT_EQ(2, SCountedElement::destroyed);
    EXPECT_EQ(1, heap.Releases());
}

TEST_F(VectorTest, EmptyVectorFreesNothing) {
    SHeapDelta heap;
    { CCountedVector vector; }
    // An empty vector never made an array, so there is nothing to free.
    EXPECT_EQ(0, heap.Allocations());
    EXPECT_EQ(0, heap.Releases());
}

TEST_F(VectorTest, ShellEntriesAreDeletedWithTheirNames) {
    SHeapDelta heap;
    {
        Simple::CVector<CShellInfo*, Simple::SOwnedPtr, CShellInfo*> shells;
        const wchar_t* names[] = {L"Alpha", L"Beta", L"Gamma"};
        for (int i = 0; i < 3; ++i) {
            CShellInfo* shell = new CShellInfo;
            EXPECT_EQ(0, shell->id);
            EXPECT_FALSE(shell->name.HasStorage());
            shell->id = 0x100 + i;
            shell->name = names[i];
            shells.Add(shell);
        }
        EXPECT_EQ(0x102, shells.GetAt(2)->id);
        // Each name assignment takes storage from the counted heap. The shells themselves, made
        // with new, are not among the counted allocations.
        EXPECT_EQ(4, heap.Allocations()) << "three names and the array";
    }
    EXPECT_EQ(4, heap.Releases()) << "three names and the array";
}

TEST_F(VectorTest, OutOfMemoryOnAddKeepsTheVectorAndDeletesTheElement) {
    SHeapDelta heap;
    {
        CCountedVector vector;

        Simple::FailHeapAfter(0);
        // With no array yet, this Add's first allocation fails. The vector stays at count and
        // capacity 0 and deletes the element itself.
        vector.Add(new SCountedElement(-1));
        EXPECT_EQ(0, vector.GetCount());
        EXPECT_EQ(0, vector.GetCapacity());
        EXPECT_EQ(1, SCountedElement::destroyed) << "an element that cannot be stored must not leak";

        // These Adds succeed without lifting the failure, so the test relies on the failed Add
        // having used it up.
        for (int i = 0; i < 16; ++i) {
            vector.Add(new SCountedElement(i));
        }
        Simple::FailHeapAfter(0);
        // A 17th element needs the resize from 16 to 34, which fails. The old array keeps all 16
        // elements, and the new element is deleted.
        vector.Add(new SCountedElement(16));
        EXPECT_EQ(16, vector.GetCount());
        EXPECT_EQ(16, vector.GetCapacity());
        EXPECT_EQ(2, SCountedElement::destroyed);
        for (int i = 0; i < 16; ++i) {
            ASSERT_EQ(i, vector.GetAt(i)->tag) << "a failed resize must keep the old array";
        }

        // With the failure used up, the same tag now goes in and the resize to 34 succeeds.
        vector.Add(new SCountedElement(16));
        EXPECT_EQ(17, vector.GetCount());
        EXPECT_EQ(34, vector.GetCapacity());
        EXPECT_EQ(16, vector.GetAt(16)->tag);
    }
    // Two elements were deleted by the failed Adds, and the 17 stored ones are deleted at
    // destruction.
    EXPECT_EQ(2 + 17, SCountedElement::destroyed);
    EXPECT_EQ(heap.Allocations(), heap.Releases());
}

}  // namespace
