#pragma once
// Counted handles and growable arrays.
//
// Nearly every heap object of the engine (level objects, characters, weapons,
// textures, meshes, sounds, programs, the current level itself) is owned
// through a zv::Ref. All copies of a handle share one count block; releasing
// the last share deletes the object through the releasing handle's type, so
// classes with virtual destructors are destroyed as their most derived type.
//
// Handles are not thread-safe: counts are plain integers and every handle
// lives on the main thread. A handle to a class and a handle to one of its
// base classes share the same block, which relies on single inheritance (the
// object has one address under both types).

#include <cstdint>
#include <type_traits>

namespace zv {

struct RefCount {
    std::int32_t count = 1;
    void* object = nullptr;
};

template <class T> class WeakRef;

template <class T> class Ref {
public:
    Ref() = default;
    explicit Ref(T* object) {
        if (object)
            mBlock = new RefCount{1, object};
    }
    Ref(const Ref& other) : mBlock(other.mBlock) { addShare(); }
    // Converting copy: a handle to a derived class becomes a handle to its
    // base, sharing the same block.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : mBlock(other.block()) {
        addShare();
    }
    Ref(Ref&& other) noexcept : mBlock(other.mBlock) { other.mBlock = nullptr; }
    ~Ref() { release(); }

    Ref& operator=(const Ref& other) {
        assign(other);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            release();
            mBlock = other.mBlock;
            other.mBlock = nullptr;
        }
        return *this;
    }

    // Shares the other handle's block. Assigning a handle that already shares
    // this block changes nothing.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    void assign(const Ref<U>& other) {
        RefCount* block = other.block();
        if (block == mBlock)
            return;
        release();
        mBlock = block;
        addShare();
    }

    // Takes ownership of a raw pointer. Resetting to the object already held
    // changes nothing; resetting to null just releases this share.
    void reset(T* object = nullptr) {
        if (object && mBlock && mBlock->object == object)
            return;
        release();
        if (object)
            mBlock = new RefCount{1, object};
    }

    // Drops this handle's share. The last owner deletes the object first,
    // then the block; the handle is cleared only after both.
    void release() {
        RefCount* block = mBlock;
        if (!block)
            return;
        if (block->count > 1) {
            --block->count;
            mBlock = nullptr;
        } else {
            destroyLastShare();
        }
    }

    // Deletes the owned object and clears the block's object pointer; the
    // block itself stays.
    void deleteObject() {
        if (!mBlock || !mBlock->object)
            return;
        T* object = static_cast<T*>(mBlock->object);
        mBlock->object = nullptr;
        delete object;
    }

    bool isValid() const { return mBlock && mBlock->object; }
    bool isNull() const { return !isValid(); }

    T* get() const { return mBlock ? static_cast<T*>(mBlock->object) : nullptr; }
    T* operator->() const { return static_cast<T*>(mBlock->object); }
    T& operator*() const { return *static_cast<T*>(mBlock->object); }

    template <class U> bool operator==(const Ref<U>& other) const {
        return static_cast<const void*>(get()) == static_cast<const void*>(other.get());
    }
    template <class U> bool operator!=(const Ref<U>& other) const { return !(*this == other); }

    // Number of owning handles sharing the block; 0 for a handle without one.
    std::int32_t useCount() const { return mBlock ? mBlock->count : 0; }

    // A non-owning copy for back-links: it does not keep the object alive and
    // dangles once the last owning handle is released.
    WeakRef<T> weak() const { return WeakRef<T>(mBlock); }

    // Releases every handle in [first, last] and leaves each without a block.
    static void destroyRange(Ref* first, Ref* last) {
        for (Ref* r = first; r <= last; ++r)
            r->release();
    }
    static void releaseRange(Ref* first, Ref* last) { destroyRange(first, last); }

    RefCount* block() const { return mBlock; }

private:
    template <class U> friend class WeakRef;
    // The last share's end, kept out of line: inlined into a caller that
    // releases two handles of one block, GCC cannot know that sharing handles
    // keep the count above 1, and takes the second release's read of the
    // count for a read of the block the first one freed (-Wuse-after-free).
    [[gnu::noinline]] void destroyLastShare() {
        if (mBlock->object)
            deleteObject();
        delete mBlock;
        mBlock = nullptr;
    }
    void addShare() {
        if (mBlock)
            ++mBlock->count;
    }

    RefCount* mBlock = nullptr;
};

template <class T> class WeakRef {
public:
    WeakRef() = default;
    explicit WeakRef(RefCount* block) : mBlock(block) {}
    T* get() const { return mBlock ? static_cast<T*>(mBlock->object) : nullptr; }
    bool isValid() const { return mBlock && mBlock->object; }
    // An owning handle to the same block (count + 1).
    Ref<T> lock() const {
        Ref<T> r;
        r.mBlock = mBlock;
        r.addShare();
        return r;
    }

private:
    RefCount* mBlock = nullptr;
};

} // namespace zv
