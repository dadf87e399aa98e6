#pragma once
// Level packages (".cage").
//
// A level package is a recording of every file that loading a level read, in
// the order it read them, each compressed with zlib. While a level loads from
// loose files with recording on, every input stream opened from disk is
// appended to the recording package (setRecordArchiver). When a package lies
// next to the level file it is replayed instead: a reader thread inflates the
// entries one after another into a queue, and every input stream opened
// during the load takes the next entry instead of touching the disk
// (setReadArchiver). Recording and replay therefore open the same files in the
// same order; named markers re-align the two around load steps whose reads
// differ from run to run:
//
//     zv::recordArchiveMarker("APEX_INIT");   // after the step's own reads
//     zv::skipToArchiveMarker("APEX_INIT");   // the same step, in replay
//
// The same container read in random-access mode (archiveRandomAccess) carries
// weapon appendices: entries are then found by name, in package order.
//
// File layout, little-endian, entries up to the end of the file (no header,
// count or trailer). Entry: name + zero byte, u32 size, u32 stored (bytes of
// piece data that follow), pieces. Piece: u32 length (1 to pieceSize), u32
// compressed length, one zlib stream of those bytes.
//
// A package that turns out truncated or corrupt ends the reader with an error
// line; the entries read before stay available and the package then counts as
// finished, so a loader waiting for an entry is released and its open fails.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "core/ArchiveStream.h"
#include "core/Stream.h"
#include "core/Thread.h"

namespace zv {

class Archiver : public Thread, public StreamArchive {
public:
    // A file is cut into pieces of this many bytes, the last one shorter.
    static constexpr std::uint32_t pieceSize = 102400;
    // Room for one compressed piece: the piece plus 0.1 % plus 12 bytes.
    static constexpr std::uint32_t pieceBufferSize = 102514;
    // The largest entry a reader accepts; anything claiming more is corrupt.
    static constexpr std::uint32_t maxEntrySize = 1u << 30;

    // A writer over an open output stream (not owned); it has no thread.
    explicit Archiver(FileWriteStream* output);
    // A reader over a package input stream (not owned); starts reading at once
    // on its own thread when the stream is open. The stream must stay open and
    // untouched by others until the reader has finished.
    explicit Archiver(FileReadStream* input);
    // A reader waits for its thread to end, then lists on the warning channel
    // the entries nobody took.
    ~Archiver() override;

    // Writer: appends the whole content of an open input stream as one entry
    // under the stream's name, then rewinds the stream.
    void addFile(FileReadStream& stream) override;
    // Writer: appends a marker, an entry of 16 zero bytes under the name.
    void addMarker(const std::string& name);

    // Reader: the call input streams make when they open a file; by name in
    // random-access mode, otherwise the next entry. The caller owns the entry.
    bool take(const std::string& name, ArchiveStream*& entry) override;
    // The next entry in package order; blocks until the reader has queued it or
    // the package has ended. With a name, only when the next entry has that
    // name (compared as paths); otherwise it stays first and the call fails.
    bool takeNext(const char* name, ArchiveStream*& entry);
    // Waits until the whole package has been read, then takes the first queued
    // entry of that name, dropping those before it. Without a name: takeNext.
    bool takeByName(const char* name, ArchiveStream*& entry);
    // Drops entries in order up to and including the marker of that name;
    // false when the package ended first.
    bool skipToMarker(const std::string& name);

    // Reader thread: reads one entry from input into entry. atEnd is set when
    // the input has been read to its end. False when no entry could be read
    // (end of data before a whole entry header, corrupt or truncated data, or
    // no memory).
    bool loadNextFile(ArchiveStream& entry, bool& atEnd);

    // True for a writer; for a reader once nothing more will be queued.
    bool isFinished() const;
    // Entries read and not yet taken.
    std::size_t queuedCount() const;

protected:
    void run() override;

private:
    // Pushes an entry (or, with null, only the end of reading) and wakes the
    // loader.
    void queueEntry(std::unique_ptr<ArchiveStream> entry, bool finished);

    FileWriteStream* mOutput = nullptr;
    FileReadStream* mInput = nullptr;
    std::deque<std::unique_ptr<ArchiveStream>> mQueue;
    bool mFinished = true;

    // The queue and mFinished are shared with the reader thread and only
    // touched under mLock; mChanged is signalled whenever either changes.
    mutable Mutex mLock;
    std::condition_variable_any mChanged;

    // Writer scratch: the pieces of the entry being appended.
    ByteArray mPieces;
    // Reader scratch: the compressed bytes of one piece.
    std::unique_ptr<std::uint8_t[]> mPieceBuffer;
};

// Process-wide package settings: only one package is read and one recorded at
// a time. Neither archiver is owned.

// Every input stream opened from now on takes its file from this package;
// null returns to the disk.
void setReadArchiver(Archiver* archiver);
// Every file opened from disk from now on is appended to this package; null
// stops recording.
void setRecordArchiver(Archiver* archiver);
bool isRecordingArchive();
// While recording: appends a marker entry of that name.
void recordArchiveMarker(const std::string& name);
// While replaying: drops entries up to and including the marker of that name.
void skipToArchiveMarker(const std::string& name);

// Set by the appendix reader around its reads: entries are then taken by name.
extern bool archiveRandomAccess;

// Quiets the package code's per-file log lines (loading from a package writes
// none today; any added later must respect this).
void setArchiveLogQuiet(bool quiet);
bool isArchiveLogQuiet();

} // namespace zv
