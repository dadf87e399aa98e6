#include "core/Archiver.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "core/FilePath.h"
#include "core/LogChannel.h"

namespace zv {

bool archiveRandomAccess = false;

namespace {

Archiver* readArchiver = nullptr;
Archiver* recordArchiver = nullptr;
bool archiveLogQuiet = false;

// Marker entries carry 16 zero bytes; only their names matter.
constexpr int markerSize = 16;
// Bytes of a piece header: length and compressed length.
constexpr std::uint32_t pieceHeaderSize = 8;
// Deflate never packs more than 1032 bytes into one byte of output, so an
// entry cannot hold more than this many bytes per stored byte.
constexpr std::uint64_t maxDeflateRatio = 1032;

void putU32(std::uint8_t* at, std::uint32_t value) {
    std::memcpy(at, &value, sizeof value);
}

} // namespace

// Writer ---------------------------------------------------------------------

Archiver::Archiver(FileWriteStream* output) : mOutput(output), mFinished(true) {}

void Archiver::addFile(FileReadStream& stream) {
    if (!mOutput || !mOutput->isOpen())
        return;
    const int total = stream.size();
    const std::uint32_t size = total > 0 ? static_cast<std::uint32_t>(total) : 0;

    // The pieces are gathered first: the entry header states their total.
    mPieces.clear();
    std::unique_ptr<std::uint8_t[]> raw;
    std::uint32_t left = size;
    while (left > 0) {
        if (!raw)
            raw = std::make_unique_for_overwrite<std::uint8_t[]>(pieceSize);
        const std::uint32_t want = std::min(left, pieceSize);
        const int got = stream.read(raw.get(), static_cast<int>(want));
        if (got <= 0)
            break; // the file ended early; the entry keeps what was read
        const std::size_t at = mPieces.size();
        mPieces.resize(at + pieceHeaderSize + pieceBufferSize);
        uLongf packed = pieceBufferSize;
        const int result =
            compress(mPieces.data() + at + pieceHeaderSize, &packed, raw.get(), static_cast<uLong>(got));
        if (result != Z_OK) {
            mPieces.resize(at);
            errorLog.write(
                "zlib::compress() - FAILED: ", result == Z_MEM_ERROR ? "Z_MEM_ERROR" : "Z_BUF_ERROR", "\n");
            std::fputs("\a\a", stdout);
            std::fflush(stdout);
            break;
        }
        putU32(mPieces.data() + at, static_cast<std::uint32_t>(got));
        putU32(mPieces.data() + at + 4, static_cast<std::uint32_t>(packed));
        mPieces.resize(at + pieceHeaderSize + packed);
        left -= static_cast<std::uint32_t>(got);
    }

    std::string name = stream.name();
    std::replace(name.begin(), name.end(), '\\', '/');
    writeString(*mOutput, name);
    writeValue(*mOutput, size);
    writeValue(*mOutput, static_cast<std::uint32_t>(mPieces.size()));
    if (!mPieces.empty())
        mOutput->write(mPieces.data(), static_cast<int>(mPieces.size()));
    mPieces.clear();

    // The loader that opened the file reads it from the start.
    stream.rewind();
}

void Archiver::addMarker(const std::string& name) {
    const ByteArray zeros(markerSize, 0);
    MemReadStream marker(&zeros);
    marker.setName(name);
    addFile(marker);
}

// Reader ---------------------------------------------------------------------

Archiver::Archiver(FileReadStream* input) : mInput(input), mFinished(false) {
    // Without a stream to read nothing will ever be queued: the package is
    // finished from the start, so that no take waits for it.
    if (!input || !input->isOpen() || !start())
        mFinished = true;
}

Archiver::~Archiver() {
    // The reader thread still uses this object: wait for it first.
    join();
    std::lock_guard<Mutex> guard(mLock);
    if (!mQueue.empty()) {
        warningLog.write("---------------------\n");
        warningLog.write("The following files were left unused at the end of the archive queue!!!!\n");
        std::size_t position = 1;
        for (const auto& entry : mQueue)
            warningLog.write(position++, ": ", entry->name, "\n");
        warningLog.write("---------------------\n");
    }
    mQueue.clear();
}

bool Archiver::loadNextFile(ArchiveStream& entry, bool& atEnd) {
    FileReadStream& in = *mInput;
    entry.close();
    readStringInto(in, entry.name);
    std::uint32_t size = 0, stored = 0;
    const bool header = readValue(in, size) && readValue(in, stored);
    const int inputSize = in.size();
    const std::int64_t here = in.tell();
    const std::int64_t remaining = here >= 0 && here < inputSize ? inputSize - here : 0;
    if (!header) {
        // The data ended before a whole entry header: the end of the package.
        atEnd = true;
        return false;
    }

    // Bound the entry before allocating: its pieces must lie in the file, and
    // they cannot inflate beyond deflate's ratio.
    if (stored > remaining || size > maxEntrySize ||
        static_cast<std::uint64_t>(size) > static_cast<std::uint64_t>(stored) * maxDeflateRatio)
        return false;

    // One allocation of the file's size; an empty entry still gets a buffer so
    // that it counts as open.
    entry.data.reset(new (std::nothrow) std::uint8_t[std::max<std::uint32_t>(size, 1)]);
    if (!entry.data)
        return false;
    entry.byteCount = 0;
    entry.position = 0;

    std::uint32_t offset = 0;
    std::uint32_t storedLeft = stored;
    while (storedLeft > 0) {
        std::uint32_t length = 0, packed = 0;
        if (storedLeft < pieceHeaderSize || !readValue(in, length) || !readValue(in, packed))
            return false;
        storedLeft -= pieceHeaderSize;
        // A piece that is empty, holds more than a piece, runs past the entry
        // or past its stored bytes is corrupt: nothing is inflated past the
        // entry's bytes.
        if (length == 0 || packed == 0 || length > pieceSize || length > size - offset ||
            packed > storedLeft || packed > pieceBufferSize)
            return false;
        if (!mPieceBuffer)
            mPieceBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(pieceBufferSize);
        if (in.read(mPieceBuffer.get(), static_cast<int>(packed)) != static_cast<int>(packed))
            return false;
        storedLeft -= packed;
        uLongf inflated = length;
        const int result = uncompress(entry.data.get() + offset, &inflated, mPieceBuffer.get(), packed);
        if (result != Z_OK)
            return false;
        if (inflated != length) {
            errorLog.write("FAIL: Decompressed Data Len != Original Data Len!!  ", inflated, " != ", length,
                           "\n");
        }
        offset += static_cast<std::uint32_t>(inflated);
        entry.byteCount = static_cast<std::int32_t>(offset);
    }

    atEnd = in.tell() >= in.size();
    return true;
}

void Archiver::queueEntry(std::unique_ptr<ArchiveStream> entry, bool finished) {
    {
        std::lock_guard<Mutex> guard(mLock);
        if (entry)
            mQueue.push_back(std::move(entry));
        if (finished)
            mFinished = true;
    }
    mChanged.notify_all();
}

void Archiver::run() {
    for (;;) {
        auto entry = std::make_unique<ArchiveStream>();
        bool atEnd = false;
        if (!loadNextFile(*entry, atEnd)) {
            errorLog.write(
                "Archiver::loadNextFile failed! Are you out of memory or using a corrupt archive?\n");
            // Whatever was queued stays available; a loader waiting for more
            // is released.
            queueEntry(nullptr, true);
            break;
        }
        queueEntry(std::move(entry), atEnd);
        if (atEnd)
            break;
    }
    loadLog.write("Ending Archiver thread.\n");
}

bool Archiver::take(const std::string& name, ArchiveStream*& entry) {
    return archiveRandomAccess ? takeByName(name.c_str(), entry) : takeNext(name.c_str(), entry);
}

bool Archiver::takeNext(const char* name, ArchiveStream*& entry) {
    std::unique_lock<Mutex> lock(mLock);
    mChanged.wait(lock, [this] { return !mQueue.empty() || mFinished; });
    if (mQueue.empty())
        return false;
    // A file other than the next recorded one fails to open; the recorded
    // entry waits for the next open.
    if (name && !pathEquals(mQueue.front()->name, name))
        return false;
    entry = mQueue.front().release();
    mQueue.pop_front();
    return true;
}

bool Archiver::takeByName(const char* name, ArchiveStream*& entry) {
    if (!name)
        return takeNext(nullptr, entry);
    std::unique_lock<Mutex> lock(mLock);
    mChanged.wait(lock, [this] { return mFinished; });
    auto found = std::find_if(mQueue.begin(), mQueue.end(), [name](const std::unique_ptr<ArchiveStream>& e) {
        return pathEquals(e->name, name);
    });
    if (found == mQueue.end())
        return false;
    entry = found->release();
    mQueue.erase(mQueue.begin(), found + 1);
    return true;
}

bool Archiver::skipToMarker(const std::string& name) {
    for (;;) {
        ArchiveStream* entry = nullptr;
        if (!takeNext(nullptr, entry))
            return false;
        const bool marker = pathEquals(entry->name, name);
        delete entry;
        if (marker)
            return true;
    }
}

bool Archiver::isFinished() const {
    std::lock_guard<Mutex> guard(mLock);
    return mFinished;
}

std::size_t Archiver::queuedCount() const {
    std::lock_guard<Mutex> guard(mLock);
    return mQueue.size();
}

// Process-wide settings ------------------------------------------------------------

void setReadArchiver(Archiver* archiver) {
    readArchiver = archiver;
    setStreamReadArchive(archiver);
}

void setRecordArchiver(Archiver* archiver) {
    recordArchiver = archiver;
    setStreamRecordArchive(archiver);
}

bool isRecordingArchive() {
    return recordArchiver != nullptr;
}

void recordArchiveMarker(const std::string& name) {
    if (recordArchiver)
        recordArchiver->addMarker(name);
}

void skipToArchiveMarker(const std::string& name) {
    if (readArchiver)
        readArchiver->skipToMarker(name);
}

void setArchiveLogQuiet(bool quiet) {
    archiveLogQuiet = quiet;
}

bool isArchiveLogQuiet() {
    return archiveLogQuiet;
}

} // namespace zv
