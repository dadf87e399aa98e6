/*
 * Checks the counted handle zv::Ref and the growable zv::Array using objects that report their own
 * destruction. Tracked appends its id to a vector owned by the test, which shows whether an object
 * died, how often and at what point. That vector is declared before the handles that own objects,
 * because locals are destroyed in reverse order and a last release still writes to it. The array
 * cases store handles, numbers or probes to see what growth, clearing and swap removal do to the
 * elements.
 */
#include "core/Array.h"
#include "core/Ref.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Tracked {
    explicit Tracked(int id, std::vector<int>* deaths) : id(id), deaths(deaths) {}
    // Deleting a Derived through a Tracked pointer needs this to be virtual; otherwise the
    // behaviour is undefined.
    virtual ~Tracked() { deaths->push_back(id); }
    int id;
    std::vector<int>* deaths;
};

struct Derived : Tracked {
    Derived(int id, std::vector<int>* deaths, bool* derivedGone) : Tracked(id, deaths), gone(derivedGone) {}
    // Runs before ~Tracked, so the flag is set before the id reaches deaths.
    ~Derived() override { *gone = true; }
    bool* gone;
};

TEST(RefTest, SharesAndDeletesOnceOnLastRelease) {
    std::vector<int> deaths;
    zv::Ref<Tracked> a(new Tracked(1, &deaths));
    zv::Ref<Tracked> b(a), c;
    c = b;
    EXPECT_EQ(a.useCount(), 3);
    a.release();
    b.release();
    // Two of the three shares are gone and c still holds the object.
    EXPECT_TRUE(deaths.empty());
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(c.useCount(), 1);
    c.release();
    EXPECT_EQ(deaths, std::vector<int>{1});
    EXPECT_EQ(c.block(), nullptr);
}

TEST(RefTest, SelfAssignmentAndResetToSameObjectKeepCount) {
    std::vector<int> deaths;
    Tracked* raw = new Tracked(1, &deaths);
    zv::Ref<Tracked> a(raw);
    zv::Ref<Tracked> b(a);
    zv::Ref<Tracked>& same = a; // through a reference: the compiler flags a plain a = a
    // These three calls give a the object it already holds, so the count must stay at 2, for a and
    // b. The last one passes a bare pointer: a second block for it would give a a count of 1 and
    // lead to a double delete.
    a = same;
    a.assign(b);
    a.reset(raw);
    EXPECT_EQ(a.useCount(), 2);
    EXPECT_TRUE(deaths.empty());

    a.reset(nullptr); // releases only this share
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(b.useCount(), 1);
    // b held the last share of object 1, so taking object 2 destroys the first one here, while
    // object 2 lives until b goes out of scope.
    b.reset(new Tracked(2, &deaths));
    EXPECT_EQ(deaths, std::vector<int>{1});
}

TEST(RefTest, EmptyHandlesAndEquality) {
    zv::Ref<Tracked> e1, e2;
    zv::Ref<Tracked> copy(e1);
    EXPECT_EQ(copy.block(), nullptr);
    EXPECT_TRUE(e1 == e2);
    std::vector<int> deaths;
    zv::Ref<Tracked> v(new Tracked(3, &deaths));
    EXPECT_TRUE(v != e1);
    EXPECT_FALSE(v == e1);
    // The cast gives the null a pointer type; a handle made from it is as empty as a default one
    // and has no block.
    zv::Ref<Tracked> nullRaw(static_cast<Tracked*>(nullptr));
    EXPECT_EQ(nullRaw.block(), nullptr);
}

TEST(RefTest, BaseHandleDeletesMostDerived) {
    std::vector<int> deaths;
    bool derivedGone = false;
    zv::Ref<Derived> d(new Derived(7, &deaths, &derivedGone));
    zv::Ref<Tracked> base(d);
    EXPECT_EQ(d.useCount(), 2);
    EXPECT_TRUE(base == d);
    d.release();
    // The last share is dropped through the base type, which must still run ~Derived.
    base.release();
    EXPECT_TRUE(derivedGone);
    EXPECT_EQ(deaths, std::vector<int>{7});
}

TEST(RefTest, WeakCopyDoesNotKeepAlive) {
    std::vector<int> deaths;
    zv::Ref<Tracked> a(new Tracked(1, &deaths));
    zv::WeakRef<Tracked> w = a.weak();
    EXPECT_EQ(a.useCount(), 1);
    EXPECT_EQ(w.get(), a.get());
    {
        // lock() yields a counted share, which ends with this inner block and brings the count
        // back to 1.
        zv::Ref<Tracked> strong = w.lock();
        EXPECT_EQ(a.useCount(), 2);
    }
    EXPECT_EQ(a.useCount(), 1);
}

TEST(ArrayTest, GrowsInStepsOfSixteenAndKeepsCounts) {
    std::vector<int> deaths;
    zv::Ref<Tracked> shared(new Tracked(1, &deaths));
    zv::Array<zv::Ref<Tracked>> array;
    EXPECT_EQ(array.capacity, 0u);
    std::vector<std::uint32_t> capacities;
    // 33 appends are enough to see two growths: the 17th raises the capacity from 16 to 32 and the
    // 33rd to 48.
    for (int i = 0; i < 33; ++i) {
        array.append(shared);
        capacities.push_back(array.capacity);
    }
    EXPECT_EQ(capacities[0], 16u);
    EXPECT_EQ(capacities[15], 16u);
    EXPECT_EQ(capacities[16], 32u);
    EXPECT_EQ(capacities[32], 48u);
    // 33 stored handles and shared itself make 34.
    EXPECT_EQ(shared.useCount(), 34); // the moves into larger storage kept every count
    array.free();
    EXPECT_EQ(shared.useCount(), 1);
    EXPECT_EQ(array.data, nullptr);
    EXPECT_EQ(array.capacity, 0u);
}

TEST(ArrayTest, AppendingAnElementOfItselfAcrossGrowth) {
    zv::Array<int> array;
    // Sixteen elements fill the first block, so the append that follows must grow.
    for (int i = 0; i < 16; ++i)
        array.append(i);
    array.append(array[3]); // the storage moves while the element is read
    EXPECT_EQ(array.count, 17u);
    EXPECT_EQ(array[16], 3);
}

// Records, at its own destruction, its id and the count the owning array shows at that moment.
struct ClearProbe {
    ClearProbe(int id, zv::Array<ClearProbe>* owner, std::vector<std::pair<int, unsigned>>* log)
        : id(id), owner(owner), log(log) {}
    ~ClearProbe() {
        if (log)
            log->push_back({id, owner->count});
    }
    ClearProbe(const ClearProbe& o) : id(o.id), owner(o.owner), log(o.log) {}
    ClearProbe& operator=(const ClearProbe&) = default;
    int id;
    zv::Array<ClearProbe>* owner;
    std::vector<std::pair<int, unsigned>>* log;
};

TEST(ArrayTest, ClearReleasesFromLastToFirstWithCountAlreadyLowered) {
    std::vector<std::pair<int, unsigned>> log;
    zv::Array<ClearProbe> array;
    {
        for (int i = 0; i < 3; ++i) {
            ClearProbe p(i, &array, nullptr);
            array.append(p);
            // Only the stored element gets the log. The local p keeps a null one, so its
            // destruction at the end of each pass records nothing.
            array[array.count - 1].log = &log;
        }
    }
    array.clear();
    // Id 2 goes first and already sees a count of 2, then id 1 sees 1 and id 0 sees 0.
    EXPECT_EQ(log, (std::vector<std::pair<int, unsigned>>{{2, 2}, {1, 1}, {0, 0}}));
    // clear() keeps the storage, whereas free() brings the capacity to 0.
    EXPECT_EQ(array.capacity, 16u);
}

TEST(ArrayTest, RemoveSwapMovesTheLastIntoTheGap) {
    zv::Array<int> array;
    for (int i = 0; i < 4; ++i)
        array.append(i * 10);
    // From 0, 10, 20, 30 the 30 moves to index 1, so the order of the elements is not kept.
    array.removeSwap(1);
    ASSERT_EQ(array.count, 3u);
    EXPECT_EQ(array[0], 0);
    EXPECT_EQ(array[1], 30);
    EXPECT_EQ(array[2], 20);
}

} // namespace
