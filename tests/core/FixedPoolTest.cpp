/*
 * Checks a pool with a fixed number of slots and the bit array search for the next set or clear
 * bit. The pool must be given its size with reserve() before it can hand out anything; after that
 * allocate() returns the lowest free slot, or null when none is left.
 */
#include "core/FixedPool.h"

#include <gtest/gtest.h>

namespace {

struct Record {
    double a, b;
};

TEST(FixedPoolTest, LowestFreeSlotFirstAndExhaustion) {
    zv::FixedPool<Record> pool;
    pool.reserve(3);
    Record* s0 = pool.allocate();
    Record* s1 = pool.allocate();
    Record* s2 = pool.allocate();
    EXPECT_EQ(s0, pool.items());
    EXPECT_EQ(s1, pool.items() + 1);
    EXPECT_EQ(s2, pool.items() + 2);
    EXPECT_EQ(pool.allocate(), nullptr);
    // A full pool reports its slot count, 3, as the first free index, one past the last slot.
    EXPECT_EQ(pool.firstFree(), 3u);

    pool.release(s1);
    pool.release(s1); // twice: nothing more
    EXPECT_EQ(pool.firstFree(), 1u);
    // Only one slot came back from the double release: this call takes it and the next finds the
    // pool full.
    EXPECT_EQ(pool.allocate(), s1);
    EXPECT_EQ(pool.allocate(), nullptr);

    Record outside;
    pool.release(&outside); // foreign address: ignored
    EXPECT_EQ(pool.firstFree(), 3u);

    pool.release(s2);
    pool.release(s0);
    EXPECT_EQ(pool.firstFree(), 0u);
    // s2 was released first, but the lower slot s0 is handed out first: position decides, not the
    // order of release.
    EXPECT_EQ(pool.allocate(), s0);
    EXPECT_EQ(pool.allocate(), s2);
}

TEST(FixedPoolTest, EmptyPool) {
    zv::FixedPool<Record> pool;
    EXPECT_EQ(pool.allocate(), nullptr);
    pool.reserve(0);
    EXPECT_EQ(pool.allocate(), nullptr);
    pool.reserve(20); // a pool larger than one byte of bits
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(pool.allocate(), pool.items() + i);
    // 20 slots fill two bytes of bits and half of a third. The four bits left over must not be
    // handed out as slots.
    EXPECT_EQ(pool.allocate(), nullptr);
}

TEST(BitArrayTest, FindNext) {
    zv::BitArray bits(10);
    for (int i = 0; i < 9; ++i)
        bits.set(i, true);
    // The search includes the start position and returns the first index with the wanted value, or
    // -1. Bit 9 was never set, so a new array starts out clear.
    EXPECT_EQ(bits.findNext(false, 0), 9);
    bits.set(9, true);
    EXPECT_EQ(bits.findNext(false, 0), -1); // spare high bits of the last byte do not count
    EXPECT_EQ(bits.findNext(true, 5), 5);
    // A start equal to the size is allowed and finds nothing.
    EXPECT_EQ(bits.findNext(true, 10), -1);

    zv::BitArray sparse(40);
    // Bits 3 and 37 lie in bytes 0 and 4, so a search from 4 has to pass three empty bytes.
    sparse.set(3, true);
    sparse.set(37, true);
    struct Case {
        bool value;
        std::uint32_t start;
        std::int32_t expected;
    } cases[] = {
        {true, 0, 3},  {true, 4, 37},  {true, 38, -1},  {false, 3, 4},
        {false, 0, 0}, {true, 37, 37}, {false, 39, 39},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sparse.findNext(c.value, c.start), c.expected) << c.value << " from " << c.start;

    // Within the start byte only bits from the start upwards count.
    zv::BitArray low(16);
    low.set(1, true);
    low.set(12, true);
    // Bit 1 shares the start byte but lies below 2, so the search moves on to bit 12 in the next
    // byte.
    EXPECT_EQ(low.findNext(true, 2), 12);
}

} // namespace
