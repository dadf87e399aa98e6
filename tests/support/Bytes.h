#pragma once
// Hand-made records: little-endian values and zero-terminated strings
// appended to a byte array, for feeding readers the bytes a format specifies.

#include <cstdint>
#include <string>

#include "core/Stream.h"

namespace zv::test {

struct Bytes {
    ByteArray data;
    template <class T> Bytes& put(T value) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
        data.insert(data.end(), p, p + sizeof value);
        return *this;
    }
    Bytes& text(const std::string& s) {
        data.insert(data.end(), s.begin(), s.end());
        data.push_back(0);
        return *this;
    }
};

} // namespace zv::test
