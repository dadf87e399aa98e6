#pragma once
// Byte streams.
//
// Every file the engine reads or writes, binary or text, goes through these
// streams. Loaders open an input stream by name and never learn where the
// bytes come from: from the disk, or, while a level package is replayed, from
// the package entry of that name. While a package is recorded, every file
// read from disk is copied into it at open. Memory streams offer the same
// interface over a caller's byte array (the player's state between levels,
// package entries built in memory).
//
// Numbers travel as the raw little-endian bytes of the program's integers
// and IEEE floats; readValue/writeValue move one at a time:
//
//     zv::FileReadStream in("base/level/intro.hab");
//     std::int32_t version = 0;
//     if (!zv::readValue(in, version)) ... truncated ...
//     in.setVersion(version);
//
// The version slot links a versioned file to the objects read from it: the
// file's reader stores the version, and each object asks getVersion() before
// an optional field. The streams write nothing to the log; callers report
// failures.
//
// Opening for reading tries the exact path and then the same path with each
// component matched without regard to letter case (see core/FilePath.h), so
// data written with mixed case opens on a case-sensitive file system.
// Writing always uses the exact path.
//
// Streams are not shared between threads.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "core/ArchiveStream.h"

namespace zv {

// The file formats are little-endian and move numbers as raw bytes.
static_assert(std::endian::native == std::endian::little);

class FileReadStream;

// The byte array memory streams work on; owned by the caller.
using ByteArray = std::vector<std::uint8_t>;

// What the streams need of a level package. The package code installs one
// as the reading package (every input stream then takes its file from it, and
// nothing comes from the disk) or as the recording package (every file opened
// from disk is appended to it). Both are null until a package is set.
class StreamArchive {
public:
    virtual ~StreamArchive() = default;
    // Hands over the entry of that name (the caller owns it); false when the
    // package does not deliver it.
    virtual bool take(const std::string& name, ArchiveStream*& entry) = 0;
    // Appends the whole content of an open input stream as one entry.
    virtual void addFile(FileReadStream& stream) = 0;
};

void setStreamReadArchive(StreamArchive* archive);
void setStreamRecordArchive(StreamArchive* archive);
StreamArchive* streamReadArchive();
StreamArchive* streamRecordArchive();

class FileReadStream {
public:
    FileReadStream() = default;
    explicit FileReadStream(const char* fileName);
    explicit FileReadStream(const std::string& fileName) : FileReadStream(fileName.c_str()) {}
    FileReadStream(const FileReadStream&) = delete;
    FileReadStream& operator=(const FileReadStream&) = delete;
    virtual ~FileReadStream();

    // Closes first. A null or empty name fails without touching the disk.
    // With a reading package set, only the package is asked.
    virtual bool open(const char* fileName);
    bool open(const std::string& fileName) { return open(fileName.c_str()); }
    virtual bool isOpen() const;
    // Bytes actually read: fewer at the end of the data, 0 when closed.
    virtual int read(void* destination, int count);
    virtual void rewind();
    virtual void skip(int count);
    // Current offset; -1 when nothing is open.
    virtual int tell() const;
    // The C library's close result for a disk file, 0 otherwise.
    virtual int close();
    // Total size in bytes (0 when closed); found once per open file.
    virtual int size();
    // Bytes from the position to the end: 0 when closed or at or past the
    // end. What a record's count is checked against before anything is made
    // for it.
    int bytesLeft();
    virtual void setVersion(int version) { mVersion = version; }
    virtual int getVersion() const { return mVersion; }

    // The entry's name while reading a package entry, else the name the file
    // was opened under.
    const std::string& name() const;
    // Names the stream without opening anything (a memory stream recorded in
    // a package under that name). Null is ignored.
    void setName(const char* fileName);
    void setName(const std::string& fileName) { mName = fileName; }

protected:
    std::FILE* mFile = nullptr;
    std::int32_t mVersion = 0;
    std::int32_t mCachedSize = 0;
    std::string mName;
    ArchiveStream* mEntry = nullptr;
};

class MemReadStream : public FileReadStream {
public:
    MemReadStream() = default;
    explicit MemReadStream(const ByteArray* bytes) { attach(bytes); }
    ~MemReadStream() override;

    // False for null. The array must outlive the attachment.
    bool attach(const ByteArray* bytes);
    // A memory stream has no name to open: always false.
    bool open(const char* fileName) override;
    using FileReadStream::open;
    bool isOpen() const override { return mBuffer != nullptr; }
    // Copies only what is left from the position on and returns that count.
    int read(void* destination, int count) override;
    void rewind() override { mPosition = 0; }
    // Moves the position within the array (clamped to its ends).
    void skip(int count) override;
    // The position; -1 when detached.
    int tell() const override;
    // Detaches; 0.
    int close() override;
    // The array's current length, 0 when detached.
    int size() override;

private:
    const ByteArray* mBuffer = nullptr;
    std::uint32_t mPosition = 0;
};

class FileWriteStream {
public:
    FileWriteStream() = default;
    explicit FileWriteStream(const char* fileName) { open(fileName); }
    explicit FileWriteStream(const std::string& fileName) { open(fileName.c_str()); }
    FileWriteStream(const FileWriteStream&) = delete;
    FileWriteStream& operator=(const FileWriteStream&) = delete;
    virtual ~FileWriteStream();

    // Creates (truncates) the file at exactly that path. An open file is
    // closed first. False for a null or empty name or when creation fails.
    bool open(const char* fileName);
    bool open(const std::string& fileName) { return open(fileName.c_str()); }
    virtual bool isOpen() const { return mFile != nullptr; }
    // Bytes written (counted into tell()); 0 when closed.
    virtual int write(const void* source, int count);
    // Back to the start of the file: later writes overwrite, tell() is 0.
    virtual void rewind();
    // Bytes written since open or the last rewind (not a file position); -1
    // while closed.
    virtual int tell() const { return mWritten; }
    // The C library's close result (non-zero when buffered bytes could not
    // be written), 0 when nothing was open.
    virtual int close();
    virtual void setVersion(int version) { mVersion = version; }
    virtual int getVersion() const { return mVersion; }

    const std::string& name() const { return mName; }

protected:
    std::FILE* mFile = nullptr;
    std::int32_t mVersion = 0;
    std::string mName;
    std::int32_t mWritten = -1;
};

// A name beside the file's own, of this process and this call alone. A
// cache written there and renamed over the file when done is never seen
// half written by another game reading or writing it at once.
std::string privateTemporaryName(const std::string& name);

class MemWriteStream : public FileWriteStream {
public:
    // Capacity added ahead of the current length when a write would fill it.
    static constexpr std::size_t growthStep = 524288;

    MemWriteStream() = default;
    explicit MemWriteStream(ByteArray* bytes) { attach(bytes); }
    ~MemWriteStream() override;

    // False for null. What the array holds stays; writes append after it.
    bool attach(ByteArray* bytes);
    bool isOpen() const override { return mBuffer != nullptr; }
    // Appends; count, or 0 when detached.
    int write(const void* source, int count) override;
    // Empties the array.
    void rewind() override;
    // Detaches (tell() keeps its count); 0.
    int close() override;

private:
    ByteArray* mBuffer = nullptr;
};

// Zero-terminated strings in binary streams. readStringInto clears text and
// reads up to and including the terminator or to the end of the stream;
// every byte before the terminator is kept (a terminator other than 0 is kept
// at the end of the text). Text files are read whole this way, terminator 0.
// False when the stream ended before the terminator: a record cut short.
bool readStringInto(FileReadStream& stream, std::string& text, char terminator = 0);
std::string readString(FileReadStream& stream, char terminator = 0);
// Discards bytes up to and including the next zero byte, or to the end;
// false when there was no zero byte.
bool skipString(FileReadStream& stream);
// The text's bytes and one zero byte.
void writeString(FileWriteStream& stream, const std::string& text);

// One number (or other trivially copyable value) as its raw little-endian
// bytes. readValue is true only when all of its bytes were there; on a short
// read the value is left unchanged.
template <class T> bool readValue(FileReadStream& stream, T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    T read;
    if (stream.read(&read, static_cast<int>(sizeof(T))) != static_cast<int>(sizeof(T)))
        return false;
    value = read;
    return true;
}
template <class T> bool writeValue(FileWriteStream& stream, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return stream.write(&value, static_cast<int>(sizeof(T))) == static_cast<int>(sizeof(T));
}

} // namespace zv
