#pragma once
// Sparse per-cell side tables of the path grid (ai/PathFinder.h).
//
// What the grid's flag bytes cannot say is kept per cell in three small
// chained hash tables: which agent reserved a cell as its destination
// (occupation), which teams the player's side can see there (danger) and
// where a member of a team died recently (trauma). Each table has a fixed
// bucket count and takes its nodes from a fixed pool reserved once with the
// path finder; when the pool is used up a new cell is simply not recorded,
// so the tables never allocate while a level runs.
//
// Cells are keyed by interleaving the nibbles of their coordinates (lowest
// first: z 0-3, x 0-3, z 4-7, x 4-7, then z 8-15, x 8-15), so neighbouring
// cells fall into different buckets of the low key bits. Keys are unique for
// coordinates 0 ... 65535, which the grid size limit keeps every cell in.
//
// Main thread only.

#include <cstdint>

#include "core/FixedPool.h"

namespace zv {

class AiEntity;

struct PathCoord {
    std::int32_t x = 0;
    std::int32_t z = 0;
    bool operator==(const PathCoord& o) const { return x == o.x && z == o.z; }
    bool operator!=(const PathCoord& o) const { return !(*this == o); }
};

// The agent that reserved the cell as its destination.
struct OccupationCellInfo {
    AiEntity* owner = nullptr;
};
// Every team that sees the cell.
struct DangerCellInfo {
    std::uint16_t mask = 0;
};
// The last death in the cell: game time and the dead body's team.
struct TraumaCellInfo {
    float time = -100000.0f;
    std::uint16_t team = 0;
};

inline std::uint32_t pathCellKey(const PathCoord& c) {
    const auto x = static_cast<std::uint32_t>(c.x), z = static_cast<std::uint32_t>(c.z);
    return (z & 0xFu) | ((x & 0xFu) << 4) | ((z & 0xF0u) << 4) | ((x & 0xF0u) << 8) | ((z & 0xFF00u) << 8) |
           ((x & 0xFF00u) << 16);
}

template <class T, std::uint32_t BucketCount, std::uint32_t KeyUnits> class PathMetaData {
    static_assert(KeyUnits == 1, "one 32-bit key per cell");
    static_assert((BucketCount & (BucketCount - 1)) == 0, "the bucket is taken from the low key bits");

public:
    struct Node {
        Node* next;
        std::uint32_t key;
        T value;
    };

    PathMetaData() = default;
    PathMetaData(const PathMetaData&) = delete;
    PathMetaData& operator=(const PathMetaData&) = delete;
    virtual ~PathMetaData() = default;

    // Empties the table and reserves its pool of n nodes.
    void reserve(std::uint32_t n) {
        for (Node*& head : mHeads)
            head = nullptr;
        mPool.reserve(n);
        mSize = 0;
    }

    T* find(std::uint32_t key) {
        for (Node* node = mHeads[key & (BucketCount - 1)]; node; node = node->next)
            if (node->key == key)
                return &node->value;
        return nullptr;
    }
    const T* find(std::uint32_t key) const { return const_cast<PathMetaData*>(this)->find(key); }

    // The key's value, a fresh one appended to its chain when the key is
    // new; null when the pool is used up.
    T* findOrCreate(std::uint32_t key) {
        Node** link = &mHeads[key & (BucketCount - 1)];
        for (; *link; link = &(*link)->next)
            if ((*link)->key == key)
                return &(*link)->value;
        Node* node = mPool.allocate();
        if (!node)
            return nullptr;
        new (node) Node{nullptr, key, T()};
        *link = node;
        ++mSize;
        return &node->value;
    }

    // The node goes back to the pool; false when the key has none.
    bool remove(std::uint32_t key) {
        for (Node** link = &mHeads[key & (BucketCount - 1)]; *link; link = &(*link)->next)
            if ((*link)->key == key) {
                Node* node = *link;
                *link = node->next;
                mPool.release(node);
                --mSize;
                return true;
            }
        return false;
    }

    // f(key, value) for every entry, bucket by bucket, chain by chain.
    template <class F> void forEach(F&& f) const {
        for (const Node* head : mHeads)
            for (const Node* node = head; node; node = node->next)
                f(node->key, node->value);
    }
    // Removes every entry for which drop(key, value) holds.
    template <class F> void removeIf(F&& drop) {
        for (Node*& head : mHeads)
            for (Node** link = &head; *link;) {
                Node* node = *link;
                if (drop(node->key, node->value)) {
                    *link = node->next;
                    mPool.release(node);
                    --mSize;
                } else {
                    link = &node->next;
                }
            }
    }

    std::uint32_t size() const { return mSize; }
    std::uint32_t capacity() const { return mPool.capacity(); }

private:
    Node* mHeads[BucketCount] = {};
    FixedPool<Node> mPool;
    std::uint32_t mSize = 0;
};

} // namespace zv
