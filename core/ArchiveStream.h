#pragma once
// One entry of a level package, held whole in memory.
//
// When a level package is replayed, every file the loaders open is handed to
// them as one of these: the package reader has already inflated the bytes, so
// reading is a copy out of the buffer. The input streams own the entry they
// were given and delete it on close.

#include <cstdint>
#include <memory>
#include <string>

namespace zv {

class ArchiveStream {
public:
    ArchiveStream() = default;
    // Takes the bytes of an entry named name.
    ArchiveStream(std::string name, std::unique_ptr<std::uint8_t[]> bytes, std::int32_t byteCount);
    ArchiveStream(const ArchiveStream&) = delete;
    ArchiveStream& operator=(const ArchiveStream&) = delete;
    virtual ~ArchiveStream() = default;

    virtual bool isOpen() const { return data != nullptr; }
    // Copies at most what is left from the position on; nothing once the
    // position is at or past the end.
    virtual int read(void* destination, int count);
    virtual void rewind() { position = 0; }
    // Moves the position without a check; a position past the end leaves
    // nothing to read.
    virtual void skip(int count);
    virtual int tell() const { return position; }
    virtual void close();
    virtual int size() const { return byteCount; }

    std::unique_ptr<std::uint8_t[]> data;
    std::int32_t position = 0;
    std::int32_t byteCount = 0;
    std::string name;
};

} // namespace zv
