#pragma once
// Flags stored as one byte in level records and saved states: written as 0
// or 1, read back true for any byte but 0.

#include <cstdint>

#include "core/Stream.h"

namespace zv {

// False when the stream ends first.
inline bool readStoredFlag(FileReadStream& in, bool& flag) {
    std::uint8_t value = 0;
    if (!readValue(in, value))
        return false;
    flag = value != 0;
    return true;
}

inline void writeStoredFlag(FileWriteStream& out, bool flag) {
    writeValue(out, static_cast<std::uint8_t>(flag ? 1 : 0));
}

} // namespace zv
