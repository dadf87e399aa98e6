/*
 * Serves one package entry from memory: read copies from a cursor that skip and rewind move, and
 * after close reads return 0.
 */
#include "core/ArchiveStream.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace zv {

// The member data is declared before byteCount, so it is already set when tested here; null bytes
// force the size to 0.
ArchiveStream::ArchiveStream(std::string name, std::unique_ptr<std::uint8_t[]> bytes, std::int32_t byteCount)
    : data(std::move(bytes)), byteCount(data ? byteCount : 0), name(std::move(name)) {}

int ArchiveStream::read(void* destination, int count) {
    // A backward skip can leave position negative, which must not index the buffer.
    if (!data || count <= 0 || position < 0 || position >= byteCount)
        return 0;
    const int left = byteCount - position;
    // With 10 bytes and position 8, asking for 5 copies 2.
    const int n = count < left ? count : left;
    std::memcpy(destination, data.get() + position, static_cast<std::size_t>(n));
    position += n;
    return n;
}

void ArchiveStream::skip(int count) {
    // Saturate rather than wrap: a huge skip leaves the position past the end.
    const std::int64_t moved = static_cast<std::int64_t>(position) + count;
    position = static_cast<std::int32_t>(moved > INT32_MAX   ? INT32_MAX
                                         : moved < INT32_MIN ? INT32_MIN
                                                             : moved);
}

// The name is kept; only the bytes and counters go.
void ArchiveStream::close() {
    data.reset();
    position = 0;
    byteCount = 0;
}

} // namespace zv
