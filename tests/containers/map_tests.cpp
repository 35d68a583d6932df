/*
 * Tests the pooled red-black map CIdMap against a std::map reference. CheckSubtree walks the tree
 * recursively and checks parent links, colours, key bounds and equal black heights, collecting the
 * nodes in key order. CheckMap adds the sentinel's fixed shape, the counters and the block count,
 * then compares that in-order list with the prev/next chain in both directions. SHeapDelta counts
 * the heap allocations and releases made since it was built, so tests can see blocks of seven
 * nodes being taken and given back. ShapeOf records every link of every node, so a test can prove
 * an operation left the tree untouched.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "simple/heap.h"
#include "simple/map.h"
#include "simple/policies.h"

namespace {

typedef Simple::CMap<int, bool, Simple::SValue, Simple::SValue, int> CIdMap;
typedef CIdMap::SNode SNode;

// This must match the pool's block size, since CheckMap and the allocation tests derive block
// counts from it.
const int kNodesPerBlock = 7;

// Takes a snapshot of the heap counters when built; each method returns the growth since then, so
// only later operations count.
struct SHeapDelta {
    Simple::SHeapCounters start = Simple::GetHeapCounters();
    long Allocations() const { return Simple::GetHeapCounters().allocations - start.allocations; }
    long Releases() const { return Simple::GetHeapCounters().releases - start.releases; }
};

// Walks one subtree, checking links, order and colours; returns its black
// height (the sentinel counts as one) or -1 after a failure.
int CheckSubtree(const CIdMap& map, const SNode* node, const SNode* parent, const int64_t* lowerBound,
                 const int64_t* upperBound, std::vector<const SNode*>* inOrder) {
    // The sentinel stands for every empty child, so reaching it ends a path with black height 1.
    const SNode* sentinel = map.GetSentinel();
    if (node == sentinel) {
        return 1;
    }
    if (!node) {
        ADD_FAILURE() << "null child link instead of the sentinel";
        return -1;
    }
    if (node->parent != parent) {
        ADD_FAILURE() << "key " << node->key << ": parent link is wrong";
        return -1;
    }
    if (node->colour != CIdMap::kRed && node->colour != CIdMap::kBlack) {
        ADD_FAILURE() << "key " << node->key << ": colour " << int(node->colour);
        return -1;
    }
    // The bounds are the keys of the ancestors this subtree lies between. Strict comparison also
    // catches a key stored twice. Example: for node 9 with left child 5, every key in the right
    // subtree of 5 must lie strictly between 5 and 9.
    if ((lowerBound && node->key <= *lowerBound) || (upperBound && node->key >= *upperBound)) {
        ADD_FAILURE() << "key " << node->key << " is on the wrong side of an ancestor";
        return -1;
    }
    // The children are read without a null test. The sentinel is black, so a red node with empty
    // children passes this check.
    if (node->colour == CIdMap::kRed &&
        (node->left->colour == CIdMap::kRed || node->right->colour == CIdMap::kRed)) {
        ADD_FAILURE() << "red node " << node->key << " has a red child";
        return -1;
    }
    const int64_t key = node->key;
    // The node's key is copied into a local whose address becomes the upper bound on the left and
    // the lower bound on the right.
    const int leftHeight = CheckSubtree(map, node->left, node, lowerBound, &key, inOrder);
    if (leftHeight < 0) {
        return -1;
    }
    // Pushing between the two recursive calls yields the nodes in ascending key order.
    inOrder->push_back(node);
    const int rightHeight = CheckSubtree(map, node->right, node, &key, upperBound, inOrder);
    if (rightHeight < 0) {
        return -1;
    }
    if (leftHeight != rightHeight) {
        ADD_FAILURE() << "key " << node->key << ": black heights " << leftHeight << " and " << rightHeight;
        return -1;
    }
    // Example: a black node with two sentinel children returns 1 + 1 = 2, while a red leaf returns
    // 1, so a black root over two red leaves returns 2.
    return leftHeight + (node->colour == CIdMap::kBlack ? 1 : 0);
}

// Every rule the map keeps, against a reference of the entries it must hold.
void CheckMap(const CIdMap& map, const std::map<int, bool>& reference) {
    const SNode* sentinel = map.GetSentinel();
    ASSERT_EQ(CIdMap::kBlack, sentinel->colour);
    ASSERT_EQ(sentinel, sentinel->left);
    ASSERT_EQ(sentinel, sentinel->right);
    ASSERT_EQ(nullptr, sentinel->parent);

    const int count = static_cast<int>(reference.size());
    ASSERT_EQ(count, map.GetCount());
    ASSERT_EQ(count, map.GetNodesInUse());
    // Blocks hold seven nodes, so the count rounds up: 0 entries need 0 blocks, 7 need 1, and 8
    // need (8 + 6) / 7 = 2.
    ASSERT_EQ((count + kNodesPerBlock - 1) / kNodesPerBlock, map.GetBlockCount());

    // An empty map keeps the sentinel as its root and has no chain ends.
    if (count == 0) {
        ASSERT_EQ(sentinel, map.GetRoot());
        ASSERT_EQ(nullptr, map.GetFirst());
        ASSERT_EQ(nullptr, map.GetLast());
        return;
    }
    const SNode* root = map.GetRoot();
    ASSERT_EQ(CIdMap::kBlack, root->colour);
    std::vector<const SNode*> inOrder;
    // A positive black height means CheckSubtree found no failure. The ASSERT macros here leave
    // only CheckMap, so callers must check HasFatalFailure themselves.
    ASSERT_GT(CheckSubtree(map, root, nullptr, nullptr, nullptr, &inOrder), 0);
    ASSERT_EQ(reference.size(), inOrder.size());

    // The chain visits exactly the tree's nodes in key order, both ways.
    auto entry = reference.begin();
    const SNode* node = map.GetFirst();
    ASSERT_EQ(nullptr, node->prev);
    // Chain position i must be the i-th node of the in-order walk and match the i-th reference
    // entry in both key and value.
    for (size_t i = 0; i < inOrder.size(); ++i, ++entry, node = node->next) {
        ASSERT_EQ(inOrder[i], node) << "chain position " << i;
        ASSERT_EQ(entry->first, node->key);
        ASSERT_EQ(entry->second, node->value) << "key " << node->key;
    }
    // After the last entry the chain must end in null rather than run past the tree's nodes.
    ASSERT_EQ(nullptr, node);
    auto back = reference.rbegin();
    node = map.GetLast();
    ASSERT_EQ(nullptr, node->next);
    // Walking back from the last node must meet the reference entries in descending order and stop
    // exactly after the first one.
    for (; node; node = node->prev, ++back) {
        ASSERT_NE(reference.rend(), back);
        ASSERT_EQ(back->first, node->key);
    }
    ASSERT_EQ(reference.rend(), back);
}

// The keys of each insertion sequence; many repeat, most signs mix.
std::vector<int> RandomKeys(unsigned seed, int length, int lowest, int highest) {
    // A fixed seed gives the same keys on every run, so a failure can be repeated.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> distribution(lowest, highest);
    std::vector<int> keys;
    for (int i = 0; i < length; ++i) {
        keys.push_back(distribution(random));
    }
    return keys;
}

std::vector<int> Steps(int from, int length, int step) {
    std::vector<int> keys;
    for (int i = 0; i < length; ++i) {
        // The product is taken in 64 bits so i * step cannot overflow. With from = INT_MAX and
        // step = -(INT_MAX / 60) = -35791394, the hundredth key is INT_MAX - 99 * 35791394 =
        // -1395864359, still within int.
        keys.push_back(static_cast<int>(from + static_cast<int64_t>(i) * step));
    }
    return keys;
}

std::vector<int> Zigzag(int length) {
    std::vector<int> keys;
    for (int i = 0; i < length; ++i) {
        // Example: 0, 1, -2, 3, -4, so each new key lands at the opposite end from the previous
        // one.
        keys.push_back(i % 2 ? i : -i);
    }
    return keys;
}

TEST(MapTest, EveryInsertionKeepsTreeChainAndPoolConsistent) {
    const struct {
        const char* name;
        std::vector<int> keys;
    } sequences[] = {
        {"random, full range", RandomKeys(1, 600, INT_MIN, INT_MAX)},
        {"random, many duplicates", RandomKeys(2, 600, -40, 40)},
        {"random, negative", RandomKeys(3, 300, INT_MIN, -1)},
        {"ascending", Steps(-150, 300, 1)},
        {"descending", Steps(150, 300, -1)},
        {"descending across the sign", Steps(INT_MAX, 100, -(INT_MAX / 60))},
        {"zigzag", Zigzag(300)},
        {"extremes", {INT_MAX, INT_MIN, 0, -1, 1, INT_MIN + 1, INT_MAX - 1, INT_MIN, INT_MAX}},
    };
    for (const auto& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        // The delta spans the map's whole life, and the inner block destroys the map before the
        // counters are compared.
        SHeapDelta heap;
        {
            CIdMap map;
            std::map<int, bool> reference;
            CheckMap(map, reference);
            for (size_t i = 0; i < sequence.keys.size(); ++i) {
                const int key = sequence.keys[i];
                // Values cycle, so a repeated key usually changes its value, and the reference
                // keeps the last value written.
                const bool value = (i % 3) == 0;
                ASSERT_TRUE(map.SetAt(key, value));
                reference[key] = value;
                SCOPED_TRACE("after inserting " + std::to_string(key) + " at step " + std::to_string(i));
                CheckMap(map, reference);
                // A fatal failure inside CheckMap ends only CheckMap, so the test has to stop here
                // itself.
                if (HasFatalFailure()) {
                    return;
                }
            }
            for (const auto& entry : reference) {
                // Starting from the opposite value proves that Lookup wrote the stored value.
                bool value = !entry.second;
                ASSERT_TRUE(map.Lookup(entry.first, value)) << entry.first;
                EXPECT_EQ(entry.second, value) << entry.first;
            }
            // Probes are tried only when they are absent from the sequence; -41 and 41 lie just
            // outside the duplicate-heavy range.
            for (int probe : {INT_MIN, -41, 41, INT_MAX, 12345}) {
                if (!reference.count(probe)) {
                    bool value = true;
                    EXPECT_FALSE(map.Lookup(probe, value)) << probe;
                }
            }
        }
        EXPECT_GT(heap.Allocations(), 0);
        // Every block the pool took must be released when the map is destroyed.
        EXPECT_EQ(heap.Allocations(), heap.Releases()) << "destruction must free every block";
    }
}

// Whatever rotations each order needs, all six orders must end with 2 as the black root and 1 and
// 3 as red leaves.
TEST(MapTest, InsertionOrdersOfThreeKeysAllBalanceTo2AtTheRoot) {
    const std::vector<int> orders[] = {{1, 2, 3}, {3, 2, 1}, {1, 3, 2}, {3, 1, 2}, {2, 1, 3}, {2, 3, 1}};
    for (const auto& order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        CIdMap map;
        for (int key : order) {
            map.SetAt(key, true);
        }
        const SNode* root = map.GetRoot();
        const SNode* sentinel = map.GetSentinel();
        EXPECT_EQ(2, root->key);
        EXPECT_EQ(CIdMap::kBlack, root->colour);
        ASSERT_NE(sentinel, root->left);
        ASSERT_NE(sentinel, root->right);
        EXPECT_EQ(1, root->left->key);
        EXPECT_EQ(3, root->right->key);
        EXPECT_EQ(CIdMap::kRed, root->left->colour);
        EXPECT_EQ(CIdMap::kRed, root->right->colour);
        EXPECT_EQ(sentinel, root->left->left);
        EXPECT_EQ(sentinel, root->left->right);
        EXPECT_EQ(sentinel, root->right->left);
        EXPECT_EQ(sentinel, root->right->right);
        // The chain's ends must be the two leaves, since they hold the smallest and largest keys.
        EXPECT_EQ(root->left, map.GetFirst());
        EXPECT_EQ(root->right, map.GetLast());
    }
}

TEST(MapTest, FirstEntryTakesOneBlockOfSevenAndTheEighthASecond) {
    SHeapDelta heap;
    {
        CIdMap map;
        map.SetAt(42, true);
        // The first entry takes one block with room for seven nodes.
        EXPECT_EQ(1, heap.Allocations());
        EXPECT_EQ(1, map.GetBlockCount());
        const SNode* root = map.GetRoot();
        EXPECT_EQ(42, root->key);
        EXPECT_TRUE(root->value);
        EXPECT_EQ(CIdMap::kBlack, root->colour);
        EXPECT_EQ(nullptr, root->parent);
        EXPECT_EQ(nullptr, root->prev);
        EXPECT_EQ(nullptr, root->next);
        EXPECT_EQ(map.GetSentinel(), root->left);
        EXPECT_EQ(map.GetSentinel(), root->right);
        EXPECT_EQ(root, map.GetFirst());
        EXPECT_EQ(root, map.GetLast());

        // Keys 1 to 6 fill the block's remaining six places.
        for (int key = 1; key < kNodesPerBlock; ++key) {
            map.SetAt(key, false);
        }
        EXPECT_EQ(1, heap.Allocations()) << "seven nodes fit one block";
        map.SetAt(kNodesPerBlock, false);
        EXPECT_EQ(2, heap.Allocations());
        EXPECT_EQ(2, map.GetBlockCount());
        // Blocks are released only at destruction, never while the map fills.
        EXPECT_EQ(0, heap.Releases());
    }
    EXPECT_EQ(2, heap.Releases());
}

// Everything about a node but its value, to see that a tree stayed as it was.
struct SNodeShape {
    // The node's address is part of the shape, so a node replaced by a copy with the same links
    // still counts as a change.
    const SNode* node;
    int key;
    const SNode* parent;
    const SNode* left;
    const SNode* right;
    const SNode* prev;
    const SNode* next;
    unsigned char colour;
    bool operator==(const SNodeShape& other) const {
        return node == other.node && key == other.key && parent == other.parent && left == other.left &&
               right == other.right && prev == other.prev && next == other.next && colour == other.colour;
    }
};

struct SMapShape {
    std::vector<SNodeShape> nodes;
    const SNode* root;
    int count;
    int nodesInUse;
    int blocks;
    bool operator==(const SMapShape& other) const {
        return nodes == other.nodes && root == other.root && count == other.count &&
               nodesInUse == other.nodesInUse && blocks == other.blocks;
    }
};

SMapShape ShapeOf(const CIdMap& map) {
    // Nodes are recorded in chain order. Two shapes are equal only when the same nodes stand in
    // the same order with the same links and colours.
    SMapShape shape = {{}, map.GetRoot(), map.GetCount(), map.GetNodesInUse(), map.GetBlockCount()};
    for (const SNode* node = map.GetFirst(); node; node = node->next) {
        shape.nodes.push_back(
            {node, node->key, node->parent, node->left, node->right, node->prev, node->next, node->colour});
    }
    return shape;
}

TEST(MapTest, SetAtOfAPresentKeyChangesOnlyTheValue) {
    CIdMap map;
    for (int key : {5, -3, 9, 0, 7, 12, -8, 4}) {
        map.SetAt(key, false);
    }
    const SMapShape before = ShapeOf(map);
    // The delta starts after the eight entries exist, so any allocation it sees would come from
    // re-setting a present key.
    SHeapDelta heap;
    for (int key : {7, -8, 5}) {
        EXPECT_TRUE(map.SetAt(key, true));
    }
    EXPECT_TRUE(ShapeOf(map) == before);
    EXPECT_EQ(0, heap.Allocations());
    for (const SNode* node = map.GetFirst(); node; node = node->next) {
        // All keys were first set false, so only the three re-set keys should now be true.
        EXPECT_EQ(node->key == 7 || node->key == -8 || node->key == 5, node->value) << node->key;
    }
}

TEST(MapTest, KeysCompareAsSignedNumbers) {
    CIdMap map;
    // The top bit is set here. As a signed value it sorts just above INT_MIN; compared as
    // unsigned, it would sort after INT_MAX.
    const int topBitKey = static_cast<int>(0x80000001u);
    for (int key : {0, 5, topBitKey, 1, -1, INT_MIN, INT_MAX}) {
        map.SetAt(key, true);
    }
    std::vector<int> ascending;
    for (const SNode* node = map.GetFirst(); node; node = node->next) {
        ascending.push_back(node->key);
    }
    EXPECT_EQ((std::vector<int>{INT_MIN, topBitKey, -1, 0, 1, 5, INT_MAX}), ascending);
    bool value = false;
    EXPECT_TRUE(map.Lookup(topBitKey, value));
    // A neighbour of that key that was never inserted must not be found.
    EXPECT_FALSE(map.Lookup(static_cast<int>(0x80000002u), value));
}

TEST(MapTest, MapThatNeverHeldAnEntryFreesNothing) {
    SHeapDelta heap;
    {
        CIdMap map;
        bool value = false;
        EXPECT_FALSE(map.Lookup(0, value));
    }
    // The map allocates nothing until its first entry, and a Lookup on the empty map allocates
    // nothing either.
    EXPECT_EQ(0, heap.Allocations());
    EXPECT_EQ(0, heap.Releases());
}

TEST(MapTest, OutOfMemoryInThePoolLeavesTheMapUnchanged) {
    SHeapDelta heap;
    {
        CIdMap map;
        // While the failure is armed, the first SetAt cannot get a block and must return false,
        // leaving the map empty; passing -1 lifts the failure.
        Simple::FailHeapAfter(0);
        EXPECT_FALSE(map.SetAt(1, true));
        Simple::FailHeapAfter(-1);
        CheckMap(map, {});
        bool value = false;
        EXPECT_FALSE(map.Lookup(1, value));

        std::map<int, bool> reference;
        for (int key = 0; key < kNodesPerBlock; ++key) {
            map.SetAt(key, true);
            reference[key] = true;
        }
        const SMapShape full = ShapeOf(map);
        Simple::FailHeapAfter(0);
        // Seven keys fill the first block exactly, so a new key needs a second block. That
        // insertion fails, and every node and link must stay as recorded in full.
        EXPECT_FALSE(map.SetAt(-5, true)) << "the eighth node needs a new block";
        EXPECT_TRUE(ShapeOf(map) == full);
        EXPECT_TRUE(map.SetAt(3, false)) << "a present key needs no node";
        Simple::FailHeapAfter(-1);
        reference[3] = false;
        CheckMap(map, reference);

        EXPECT_TRUE(map.SetAt(-5, true));
        reference[-5] = true;
        CheckMap(map, reference);
    }
    // Failed attempts are not counted as allocations: only the two blocks actually made count, and
    // destruction frees both.
    EXPECT_EQ(2, heap.Allocations());
    EXPECT_EQ(2, heap.Releases());
}

}  // namespace
