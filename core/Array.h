#pragma once
// The engine's growable array: {data, capacity, count}, used for handle
// lists, event queues and other short lists. Appending grows the capacity in
// linear steps of 16 slots (0, 16, 32, ...), never by doubling. There is no
// removal: users move the last element into the freed slot and lower the
// count themselves (see removeSwap).
//
// Elements are read and written by index without bounds checks. Not
// thread-safe.

#include <cstdint>
#include <new>
#include <utility>

namespace zv {

template <class T> class Array {
public:
    static constexpr std::uint32_t growthStep = 16;

    Array() = default;
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    Array(Array&& other) noexcept : data(other.data), capacity(other.capacity), count(other.count) {
        other.data = nullptr;
        other.capacity = other.count = 0;
    }
    ~Array() { free(); }

    void append(const T& element) {
        if (count >= capacity) {
            // The element may live inside this array: copy it before moving
            // the storage.
            T copy(element);
            reserve(capacity + growthStep);
            new (&data[count]) T(std::move(copy));
        } else {
            new (&data[count]) T(element);
        }
        ++count;
    }

    void reserve(std::uint32_t n) {
        if (capacity >= n)
            return;
        T* storage = static_cast<T*>(::operator new(sizeof(T) * n, std::align_val_t(alignof(T))));
        for (std::uint32_t i = 0; i < count; ++i) {
            new (&storage[i]) T(data[i]);
            data[i].~T();
        }
        if (data)
            ::operator delete(data, std::align_val_t(alignof(T)));
        data = storage;
        capacity = n;
    }

    // Destroys the elements from the last to the first; while an element is
    // destroyed the count already excludes it.
    void clear() {
        while (count > 0) {
            --count;
            data[count].~T();
        }
    }

    void free() {
        if (!data)
            return;
        clear();
        ::operator delete(data, std::align_val_t(alignof(T)));
        data = nullptr;
        capacity = 0;
    }

    // Removes element i by moving the last element into its place; the order
    // is not kept.
    void removeSwap(std::uint32_t i) {
        --count;
        if (i != count)
            data[i] = std::move(data[count]);
        data[count].~T();
    }

    T& operator[](std::uint32_t i) { return data[i]; }
    const T& operator[](std::uint32_t i) const { return data[i]; }
    std::uint32_t size() const { return count; }
    bool empty() const { return count == 0; }
    T* begin() { return data; }
    T* end() { return data + count; }
    const T* begin() const { return data; }
    const T* end() const { return data + count; }

    T* data = nullptr;
    std::uint32_t capacity = 0;
    std::uint32_t count = 0;
};

} // namespace zv
