#pragma once
// Flag bytes in the actions' saved state: written as 0 or 1, read back as 0
// or 1 whatever byte the file holds.

#include <cstdint>

#include "core/Stream.h"

namespace zv {

inline void writeFlag(FileWriteStream& out, std::uint8_t flag) {
    writeValue(out, flag);
}

inline bool readFlag(FileReadStream& in, std::uint8_t& flag) {
    std::uint8_t byte = 0;
    if (!readValue(in, byte))
        return false;
    flag = byte != 0 ? 1 : 0;
    return true;
}

inline std::uint8_t flagByte(bool on) {
    return on ? 1 : 0;
}

} // namespace zv
