#pragma once
// A small chained hash map from 16-bit code units to values, with its nodes
// in one fixed pool.
//
// The bucket of a key is the key modulo the bucket count; a bucket's nodes
// are chained in insertion order. Inserting a key that is present overwrites
// its value. The pool is reserved up front and never grows: an insertion
// past its capacity is refused.
//
// Main thread only.

#include <array>
#include <cstdint>

#include "core/FixedPool.h"

namespace zv {

// KeyUnits is the number of 16-bit code units a key spans; the glyph tables
// use single code units.
template <class Value, std::uint32_t BucketCount, std::uint32_t KeyUnits> class HashTable {
    static_assert(KeyUnits == 1, "keys of one code unit");

public:
    struct Node {
        Node* next;
        char16_t key;
        Value value;
    };

    HashTable() = default;
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    // Empties the table and frees the pool.
    void clear() {
        mHeads.fill(nullptr);
        mPool.clear();
        mSize = 0;
    }
    // Empties the table and reserves room for n nodes.
    void reserve(std::uint32_t n) {
        clear();
        mPool.reserve(n);
    }

    // False when the key is new and the pool is full.
    bool insert(char16_t key, const Value& value) {
        Node** link = &mHeads[key % BucketCount];
        for (; *link; link = &(*link)->next)
            if ((*link)->key == key) {
                (*link)->value = value;
                return true;
            }
        Node* node = mPool.allocate();
        if (!node)
            return false;
        *node = Node{nullptr, key, value};
        *link = node;
        ++mSize;
        return true;
    }

    // The key's value, or null.
    const Value* find(char16_t key) const {
        for (const Node* node = mHeads[key % BucketCount]; node; node = node->next)
            if (node->key == key)
                return &node->value;
        return nullptr;
    }

    std::uint32_t size() const { return mSize; }

    // Calls f(key, value) for every node, bucket by bucket.
    template <class F> void forEach(F&& f) const {
        for (const Node* head : mHeads)
            for (const Node* node = head; node; node = node->next)
                f(node->key, node->value);
    }

private:
    std::array<Node*, BucketCount> mHeads{};
    FixedPool<Node> mPool;
    std::uint32_t mSize = 0;
};

} // namespace zv
