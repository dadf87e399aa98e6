/*
 * Implements input and output streams over disk files, package entries and byte arrays, plus the
 * zero-terminated string helpers built on them. Opening an input stream picks its source once: the
 * reading package if one is set, otherwise the disk, and a disk file is copied to the recording
 * package before the caller sees a byte. From then on each call goes to the package entry if there
 * is one, else to the C file. The string readers use just read and skip, so they work the same on
 * every source. The two package pointers are shared by all streams and not owned here.
 */
#include "core/Stream.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "core/FilePath.h"

namespace zv {

namespace {

StreamArchive* readArchive = nullptr;
StreamArchive* recordArchive = nullptr;

} // namespace

// Consulted only while a stream opens, so a change leaves streams that are already open on their
// old source. Null sends later opens back to the disk.
void setStreamReadArchive(StreamArchive* archive) {
    readArchive = archive;
}
void setStreamRecordArchive(StreamArchive* archive) {
    recordArchive = archive;
}
StreamArchive* streamReadArchive() {
    return readArchive;
}
StreamArchive* streamRecordArchive() {
    return recordArchive;
}

// Input streams ------------------------------------------------------------

FileReadStream::FileReadStream(const char* fileName) {
    open(fileName);
}

// The call names its class because virtual dispatch in a destructor does not reach overrides of a
// derived class; MemReadStream therefore closes its own part in its own destructor.
FileReadStream::~FileReadStream() {
    FileReadStream::close();
}

bool FileReadStream::open(const char* fileName) {
    close();
    if (!fileName || !*fileName)
        return false;
    if (readArchive) {
        // While a package is replayed nothing comes from the disk: a file the
        // package lacks was not read when the package was recorded.
        ArchiveStream* entry = nullptr;
        // A package that reports success but hands over a null entry counts as a failed open.
        if (!readArchive->take(fileName, entry) || !entry)
            return false;
        mEntry = entry;
        return true;
    }
    mFile = openFileForReading(fileName);
    if (!mFile)
        return false;
    mName = fileName;
    // Recording takes the file's whole content through this same stream, so the rewind is needed
    // for the caller to start at the first byte.
    if (recordArchive) {
        recordArchive->addFile(*this);
        rewind();
    }
    return true;
}

bool FileReadStream::isOpen() const {
    return mEntry ? mEntry->isOpen() : mFile != nullptr;
}

int FileReadStream::read(void* destination, int count) {
    // A negative count must stop here, as the cast to size_t below would turn it into a huge
    // length.
    if (count <= 0 || !destination)
        return 0;
    if (mEntry)
        return mEntry->read(destination, count);
    if (!mFile)
        return 0;
    return static_cast<int>(std::fread(destination, 1, static_cast<std::size_t>(count), mFile));
}

void FileReadStream::rewind() {
    if (mEntry)
        mEntry->rewind();
    else if (mFile)
        std::rewind(mFile);
}

void FileReadStream::skip(int count) {
    if (mEntry)
        mEntry->skip(count);
    else if (mFile)
        std::fseek(mFile, count, SEEK_CUR);
}

int FileReadStream::tell() const {
    if (mEntry)
        return mEntry->tell();
    if (mFile)
        return static_cast<int>(std::ftell(mFile));
    return -1;
}

int FileReadStream::close() {
    int result = 0;
    if (mFile) {
        result = std::fclose(mFile);
        mFile = nullptr;
        mName.clear();
    }
    // The stream owns the entry it took from the package, so it is deleted here and not by the
    // archive.
    if (mEntry) {
        mEntry->close();
        delete mEntry;
        mEntry = nullptr;
    }
    // Zero means "not measured yet"; without this reset the next file opened would report the size
    // of this one.
    mCachedSize = 0;
    return result;
}

int FileReadStream::bytesLeft() {
    const int here = tell();
    const int total = size();
    return here >= 0 && here < total ? total - here : 0;
}

int FileReadStream::size() {
    if (mEntry)
        return mEntry->size();
    if (!mFile)
        return 0;
    // Measures by seeking to the end and then back to where the caller was, so asking for the size
    // does not move the position. The result is capped at INT32_MAX to fit the 32-bit field.
    if (mCachedSize == 0) {
        const long here = std::ftell(mFile);
        if (here < 0 || std::fseek(mFile, 0, SEEK_END) != 0)
            return 0;
        const long end = std::ftell(mFile);
        std::fseek(mFile, here, SEEK_SET);
        mCachedSize = end < 0 ? 0 : static_cast<std::int32_t>(std::min<long>(end, INT32_MAX));
    }
    return mCachedSize;
}

const std::string& FileReadStream::name() const {
    return mEntry ? mEntry->name : mName;
}

void FileReadStream::setName(const char* fileName) {
    if (fileName)
        mName = fileName;
}

// Memory input streams -------------------------------------------------------

MemReadStream::~MemReadStream() {
    MemReadStream::close();
}

bool MemReadStream::attach(const ByteArray* bytes) {
    if (!bytes)
        return false;
    mBuffer = bytes;
    mPosition = 0;
    return true;
}

bool MemReadStream::open(const char*) {
    return false;
}

int MemReadStream::read(void* destination, int count) {
    // The position is compared with the array's present size, since the owner may have shrunk it;
    // otherwise the subtraction below would wrap.
    if (!mBuffer || count <= 0 || !destination || mPosition >= mBuffer->size())
        return 0;
    const std::size_t left = mBuffer->size() - mPosition;
    const std::size_t n = std::min(static_cast<std::size_t>(count), left);
    std::memcpy(destination, mBuffer->data() + mPosition, n);
    mPosition += static_cast<std::uint32_t>(n);
    return static_cast<int>(n);
}

void MemReadStream::skip(int count) {
    if (!mBuffer)
        return;
    // Summed in 64 bits so that a backward skip can go below zero before the clamp: from position
    // 10, skip(-20) gives -10 and lands on 0.
    const std::int64_t moved = static_cast<std::int64_t>(mPosition) + count;
    mPosition = static_cast<std::uint32_t>(std::clamp<std::int64_t>(moved, 0, mBuffer->size()));
}

int MemReadStream::tell() const {
    return mBuffer ? static_cast<int>(mPosition) : -1;
}

int MemReadStream::close() {
    mBuffer = nullptr;
    mPosition = 0;
    return FileReadStream::close();
}

int MemReadStream::size() {
    return mBuffer ? static_cast<int>(mBuffer->size()) : 0;
}

// Output streams -----------------------------------------------------------

FileWriteStream::~FileWriteStream() {
    FileWriteStream::close();
}

std::string privateTemporaryName(const std::string& name) {
    // The counter separates calls within one process and the process id separates processes:
    // process 812 asking first for "a.dat" gets "a.dat.812.0.tmp".
    static std::atomic<unsigned> calls{0};
    return name + "." + std::to_string(::getpid()) + "." + std::to_string(calls++) + ".tmp";
}

bool FileWriteStream::open(const char* fileName) {
    close();
    if (!fileName || !*fileName)
        return false;
    mWritten = 0;
    mFile = std::fopen(fileName, "wb");
    if (!mFile) {
        mWritten = -1;
        return false;
    }
    mName = fileName;
    return true;
}

int FileWriteStream::write(const void* source, int count) {
    if (!mFile || !source || count <= 0)
        return 0;
    const int n = static_cast<int>(std::fwrite(source, 1, static_cast<std::size_t>(count), mFile));
    mWritten += n;
    return n;
}

// The file is not truncated: after 100 bytes, a rewind and 10 more, it is still 100 bytes long
// while tell() gives 10.
void FileWriteStream::rewind() {
    if (!mFile)
        return;
    std::rewind(mFile);
    mWritten = 0;
}

int FileWriteStream::close() {
    int result = 0;
    if (mFile) {
        result = std::fclose(mFile);
        mFile = nullptr;
    }
    mWritten = -1;
    mName.clear();
    return result;
}

// Memory output streams ------------------------------------------------------

MemWriteStream::~MemWriteStream() {
    MemWriteStream::close();
}

bool MemWriteStream::attach(ByteArray* bytes) {
    if (!bytes)
        return false;
    mBuffer = bytes;
    mWritten = 0;
    return true;
}

// Capacity is reserved before the insert: 10 bytes into an array with no capacity first reserve
// 524288. A write larger than the step still succeeds, because insert grows the array itself.
int MemWriteStream::write(const void* source, int count) {
    if (!mBuffer || !source || count <= 0)
        return 0;
    // Grow in large steps: packages and saved states are built by many small
    // writes.
    if (mBuffer->size() + static_cast<std::size_t>(count) >= mBuffer->capacity())
        mBuffer->reserve(mBuffer->size() + growthStep);
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    mBuffer->insert(mBuffer->end(), bytes, bytes + count);
    mWritten += count;
    return count;
}

void MemWriteStream::rewind() {
    if (!mBuffer)
        return;
    mBuffer->clear();
    mWritten = 0;
}

int MemWriteStream::close() {
    mBuffer = nullptr;
    return 0;
}

// Zero-terminated strings ------------------------------------------------------

namespace {

// Reads up to and including the terminator (or to the end), handing each run
// of bytes before it to take. Reads ahead in chunks and puts back what follows
// the terminator, so the stream is left just after it. False when the stream
// ended before a terminator. The first chunk is small and each next one
// twice the last: most strings are names of a few dozen bytes, and reading
// a whole page ahead for each would copy the page only to put it back.
template <class Take> bool scanToTerminator(FileReadStream& stream, char terminator, Take&& take) {
    char chunk[4096];
    int want = 64;
    for (;; want = std::min(want * 2, static_cast<int>(sizeof chunk))) {
        // A read shorter than asked does not end the scan; only one that delivers nothing does.
        const int n = stream.read(chunk, want);
        if (n <= 0)
            return false;
        const void* hit =
            std::memchr(chunk, static_cast<unsigned char>(terminator), static_cast<std::size_t>(n));
        if (!hit) {
            take(chunk, static_cast<std::size_t>(n));
            continue;
        }
        // Length up to and including the terminator. With "abc", a zero and 60 further bytes in a
        // 64-byte chunk, end is 4, take gets 3 bytes and skip(-60) leaves the stream at offset 4.
        const int end = static_cast<int>(static_cast<const char*>(hit) - chunk) + 1;
        take(chunk, static_cast<std::size_t>(terminator != 0 ? end : end - 1));
        if (end < n)
            stream.skip(end - n);
        return true;
    }
}

} // namespace

bool readStringInto(FileReadStream& stream, std::string& text, char terminator) {
    // Cleared once, as the scan may deliver a long text in several runs that are appended. When
    // the terminator is missing, the bytes read so far stay in text.
    text.clear();
    return scanToTerminator(stream, terminator,
                            [&](const char* bytes, std::size_t n) { text.append(bytes, n); });
}

// Drops the success flag, so a cut-off string looks like a whole one; callers that must tell them
// apart use readStringInto.
std::string readString(FileReadStream& stream, char terminator) {
    std::string text;
    readStringInto(stream, text, terminator);
    return text;
}

bool skipString(FileReadStream& stream) {
    return scanToTerminator(stream, 0, [](const char*, std::size_t) {});
}

void writeString(FileWriteStream& stream, const std::string& text) {
    if (!text.empty())
        stream.write(text.data(), static_cast<int>(text.size()));
    // Written for an empty text too, so that it reads back as an empty string and the next record
    // starts in the right place.
    const char zero = 0;
    stream.write(&zero, 1);
}

} // namespace zv
