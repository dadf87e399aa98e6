/*
 * Scans a bit array a byte at a time, so a pool looking for its next free slot passes eight taken
 * slots per step.
 */
#include "core/FixedPool.h"

namespace zv {

std::int32_t BitArray::findNext(bool value, std::uint32_t start) const {
    if (start >= mBitCount)
        return -1;
    if (get(start) == value)
        return static_cast<std::int32_t>(start);

    const std::uint8_t skip = value ? 0x00 : 0xFF;
    const std::uint32_t bytes = byteCount();
    for (std::uint32_t b = start >> 3; b < bytes; ++b) {
        std::uint8_t byte = mBits[b];
        if (byte == skip)
            continue;
        // Inverted, a clear bit is found as a set one: byte 0x0F searched for false from bit 3
        // becomes 0xF0, and the halving gives bit 4.
        if (!value)
            byte = static_cast<std::uint8_t>(~byte);
        if (b == (start >> 3))
            byte &= static_cast<std::uint8_t>(0xFFu << (start & 7)); // only bits from start upwards
        if (!byte)
            continue;
        // The lowest set bit, by halving: nibble, pair, bit.
        std::uint32_t bit = 0;
        if (!(byte & 0x0F)) {
            bit += 4;
            byte >>= 4;
        }
        if (!(byte & 0x03)) {
            bit += 2;
            byte >>= 2;
        }
        if (!(byte & 0x01))
            bit += 1;
        std::uint32_t index = b * 8 + bit;
        // Unused bits in the last byte read as clear, so a hit there means none.
        return index < mBitCount ? static_cast<std::int32_t>(index) : -1;
    }
    return -1;
}

} // namespace zv
