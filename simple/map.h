#pragma once

#include <type_traits>

#include "simple/heap.h"
#include "simple/policies.h"

namespace Simple {

// An ordered map: a red-black tree whose nodes are also threaded into a
// doubly linked list in key order. Nodes come from a pool that allocates
// them seven at a time and frees them only all together. KArg repeats the
// key type, as the argument type of Lookup.
template <typename K, typename V, typename KPolicy, typename VPolicy, typename KArg>
class CMap {
public:
    struct SNode {
        union {
            K key;
            SNode* nextFree;  // while the node waits on the pool's free list
        };
        V value;
        SNode* parent;  // null for the root
        SNode* left;    // the sentinel when there is none
        SNode* right;   // the sentinel when there is none
        SNode* prev;    // next smaller key; null for the first
        SNode* next;    // next larger key; null for the last
        unsigned char colour;
    };

    static constexpr unsigned char kBlack = 0;
    static constexpr unsigned char kRed = 1;

    CMap()
        : m_blocks(nullptr),
          m_freeNodes(nullptr),
          m_nodesInUse(0),
          m_nodesPerBlock(7),
          m_root(&m_sentinel),
          m_first(nullptr),
          m_last(nullptr),
          m_cachedIndex(-1),
          m_cachedNode(nullptr),
          m_count(0) {
        m_sentinel.nextFree = nullptr;
        m_sentinel.parent = nullptr;
        m_sentinel.left = &m_sentinel;
        m_sentinel.right = &m_sentinel;
        m_sentinel.prev = nullptr;
        m_sentinel.next = nullptr;
        m_sentinel.colour = kBlack;
    }
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;

    virtual ~CMap() {
        if (m_root != &m_sentinel) {
            ReleaseSubtree(m_root);
        }
        ReleaseBlocks();
    }

    // True when an entry with the key is present; value then receives its value.
    bool Lookup(KArg key, V& value) const {
        for (const SNode* node = m_root; node != &m_sentinel;) {
            if (node->key < key) {
                node = node->right;
            } else if (key < node->key) {
                node = node->left;
            } else {
                value = node->value;
                return true;
            }
        }
        return false;
    }

    // Inserts the entry, or overwrites the value of a present key. False when
    // no node could be had; the map is then unchanged.
    bool SetAt(const K& key, const V& value) {
        SNode* parent = nullptr;
        bool toLeft = false;
        for (SNode* node = m_root; node != &m_sentinel;) {
            parent = node;
            if (node->key < key) {
                node = node->right;
                toLeft = false;
            } else if (key < node->key) {
                node = node->left;
                toLeft = true;
            } else {
                node->value = value;
                return true;
            }
        }
        SNode* node = TakeNode();
        if (!node) {
            return false;
        }
        node->left = &m_sentinel;
        node->right = &m_sentinel;
        node->parent = parent;
        node->colour = kRed;
        node->value = value;
        node->key = key;
        LinkInOrder(node, parent, toLeft);
        Rebalance(node);
        ++m_count;
        return true;
    }

    int GetCount() const { return m_count; }
    const SNode* GetRoot() const { return m_root; }
    const SNode* GetSentinel() const { return &m_sentinel; }
    const SNode* GetFirst() const { return m_first; }
    const SNode* GetLast() const { return m_last; }
    int GetNodesInUse() const { return m_nodesInUse; }

    int GetBlockCount() const {
        int blocks = 0;
        for (const SBlock* block = m_blocks; block; block = block->older) {
            ++blocks;
        }
        return blocks;
    }

private:
    // The pool hands out raw memory and copies keys and values into it.
    static_assert(std::is_trivially_copyable<K>::value && std::is_trivially_copyable<V>::value,
                  "keys and values are plain values");

    // One heap block: the link to the block allocated before it, then the nodes.
    struct SBlock {
        SBlock* older;
    };
    static_assert(sizeof(SBlock) % alignof(SNode) == 0, "the nodes follow the link directly");

    static SNode* NodesOf(SBlock* block) { return reinterpret_cast<SNode*>(block + 1); }

    SNode* TakeNode() {
        if (!m_freeNodes && !AddBlock()) {
            return nullptr;
        }
        SNode* node = m_freeNodes;
        m_freeNodes = node->nextFree;
        ++m_nodesInUse;
        return node;
    }

    bool AddBlock() {
        SBlock* block = static_cast<SBlock*>(HeapAllocate(sizeof(SBlock) + m_nodesPerBlock * sizeof(SNode)));
        if (!block) {
            return false;
        }
        block->older = m_blocks;
        m_blocks = block;
        SNode* nodes = NodesOf(block);
        for (int i = 0; i < m_nodesPerBlock; ++i) {
            nodes[i].nextFree = i + 1 < m_nodesPerBlock ? &nodes[i + 1] : nullptr;
        }
        m_freeNodes = nodes;
        return true;
    }

    // Blocks go only all together, when the last node in use comes back.
    void GiveBack(SNode* node) {
        if (m_nodesInUse == 1) {
            ReleaseBlocks();
            return;
        }
        node->nextFree = m_freeNodes;
        m_freeNodes = node;
        --m_nodesInUse;
    }

    void ReleaseBlocks() {
        while (m_blocks) {
            SBlock* older = m_blocks->older;
            HeapRelease(m_blocks);
            m_blocks = older;
        }
        m_freeNodes = nullptr;
        m_nodesInUse = 0;
    }

    // Post-order, so that the subtree's root goes back last.
    void ReleaseSubtree(SNode* node) {
        if (node->left != &m_sentinel) {
            ReleaseSubtree(node->left);
        }
        if (node->right != &m_sentinel) {
            ReleaseSubtree(node->right);
        }
        KPolicy::Destroy(node->key);
        VPolicy::Destroy(node->value);
        GiveBack(node);
    }

    void LinkInOrder(SNode* node, SNode* parent, bool toLeft) {
        if (!parent) {
            m_root = node;
            node->prev = nullptr;
            node->next = nullptr;
        } else if (toLeft) {
            parent->left = node;
            node->prev = parent->prev;
            node->next = parent;
        } else {
            parent->right = node;
            node->prev = parent;
            node->next = parent->next;
        }
        if (node->prev) {
            node->prev->next = node;
        } else {
            m_first = node;
        }
        if (node->next) {
            node->next->prev = node;
        } else {
            m_last = node;
        }
    }

    void Rebalance(SNode* node) {
        while (node != m_root && node->parent->colour == kRed) {
            SNode* parent = node->parent;
            SNode* grandparent = parent->parent;
            if (parent == grandparent->left) {
                SNode* uncle = grandparent->right;
                if (uncle->colour == kRed) {
                    parent->colour = kBlack;
                    uncle->colour = kBlack;
                    grandparent->colour = kRed;
                    node = grandparent;
                    continue;
                }
                if (node == parent->right) {
                    node = parent;
                    RotateLeft(node);
                }
                node->parent->colour = kBlack;
                node->parent->parent->colour = kRed;
                RotateRight(node->parent->parent);
            } else {
                SNode* uncle = grandparent->left;
                if (uncle->colour == kRed) {
                    parent->colour = kBlack;
                    uncle->colour = kBlack;
                    grandparent->colour = kRed;
                    node = grandparent;
                    continue;
                }
                if (node == parent->left) {
                    node = parent;
                    RotateRight(node);
                }
                node->parent->colour = kBlack;
                node->parent->parent->colour = kRed;
                RotateLeft(node->parent->parent);
            }
        }
        m_root->colour = kBlack;
    }

    // Puts replacement where node hangs: the root or one link of its parent.
    void Replace(SNode* node, SNode* replacement) {
        replacement->parent = node->parent;
        if (!node->parent) {
            m_root = replacement;
        } else if (node == node->parent->left) {
            node->parent->left = replacement;
        } else {
            node->parent->right = replacement;
        }
    }

    // The sentinel's parent is never written, so it stays null.
    void RotateLeft(SNode* node) {
        SNode* pivot = node->right;
        node->right = pivot->left;
        if (pivot->left != &m_sentinel) {
            pivot->left->parent = node;
        }
        Replace(node, pivot);
        pivot->left = node;
        node->parent = pivot;
    }

    void RotateRight(SNode* node) {
        SNode* pivot = node->left;
        node->left = pivot->right;
        if (pivot->right != &m_sentinel) {
            pivot->right->parent = node;
        }
        Replace(node, pivot);
        pivot->right = node;
        node->parent = pivot;
    }

    SBlock* m_blocks;  // newest first
    SNode* m_freeNodes;
    int m_nodesInUse;
    int m_nodesPerBlock;
    SNode* m_root;  // the sentinel while the map is empty
    SNode* m_first;
    SNode* m_last;
    SNode m_sentinel;  // black, its own children, no parent
    // Reserved for positional access, which nothing uses: they keep their
    // initial values.
    int m_cachedIndex;
    SNode* m_cachedNode;
    int m_count;
};

}  // namespace Simple
