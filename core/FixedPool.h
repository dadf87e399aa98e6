#pragma once
// Fixed pools and bit arrays.
//
// A zv::FixedPool hands out equal-sized record slots from one block
// allocated up front, so code that makes and drops many small records per
// frame never touches the heap. Taken slots are recorded in a BitArray and the
// lowest free slot is always handed out first. Slots are raw storage: the
// pool neither constructs nor destroys records.

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace zv {

class BitArray {
public:
    BitArray() = default;
    explicit BitArray(std::uint32_t bitCount) { resize(bitCount); }

    // A zeroed array of bitCount bits.
    void resize(std::uint32_t bitCount) {
        mBitCount = bitCount;
        mBits.reset(bitCount ? new std::uint8_t[byteCount()]() : nullptr);
    }
    void free() {
        mBits.reset();
        mBitCount = 0;
    }
    void clearAll() {
        if (mBits)
            std::memset(mBits.get(), 0, byteCount());
    }

    bool get(std::uint32_t i) const { return (mBits[i >> 3] >> (i & 7)) & 1; }
    void set(std::uint32_t i, bool value) {
        if (value)
            mBits[i >> 3] |= static_cast<std::uint8_t>(1u << (i & 7));
        else
            mBits[i >> 3] &= static_cast<std::uint8_t>(~(1u << (i & 7)));
    }

    // The index of the first bit at or after start whose value equals value,
    // or -1 when there is none below bitCount.
    std::int32_t findNext(bool value, std::uint32_t start) const;

    std::uint32_t bitCount() const { return mBitCount; }
    std::uint32_t byteCount() const { return (mBitCount + 7) / 8; }
    const std::uint8_t* bits() const { return mBits.get(); }

private:
    std::unique_ptr<std::uint8_t[]> mBits;
    std::uint32_t mBitCount = 0;
};

template <class T> class FixedPool {
public:
    FixedPool() = default;
    FixedPool(const FixedPool&) = delete;
    FixedPool& operator=(const FixedPool&) = delete;
    ~FixedPool() { clear(); }

    void reserve(std::uint32_t n) {
        clear();
        mCapacity = n;
        if (n)
            mItems = static_cast<T*>(::operator new(sizeof(T) * n, std::align_val_t(alignof(T))));
        mUsed.resize(n);
        mFirstFree = 0;
    }

    void clear() {
        mUsed.clearAll();
        mFirstFree = 0;
        mUsed.free();
        if (mItems)
            ::operator delete(mItems, std::align_val_t(alignof(T)));
        mItems = nullptr;
        mCapacity = 0;
    }

    // The lowest free slot, or null when every slot is taken.
    T* allocate() {
        if (mFirstFree >= mCapacity)
            return nullptr;
        std::uint32_t slot = mFirstFree;
        mUsed.set(slot, true);
        std::int32_t next = mUsed.findNext(false, slot + 1);
        mFirstFree = next < 0 ? mCapacity : static_cast<std::uint32_t>(next);
        return mItems + slot;
    }

    // Gives a slot back. Addresses outside the block and slots already free
    // change nothing.
    void release(const T* record) {
        if (!mItems || record < mItems || record >= mItems + mCapacity)
            return;
        std::uint32_t index = static_cast<std::uint32_t>(record - mItems);
        if (!mUsed.get(index))
            return;
        mUsed.set(index, false);
        if (index < mFirstFree)
            mFirstFree = index;
    }

    std::uint32_t capacity() const { return mCapacity; }
    std::uint32_t firstFree() const { return mFirstFree; }
    T* items() const { return mItems; }
    const BitArray& used() const { return mUsed; }

private:
    std::uint32_t mFirstFree = 0;
    std::uint32_t mCapacity = 0;
    T* mItems = nullptr;
    BitArray mUsed;
};

} // namespace zv
