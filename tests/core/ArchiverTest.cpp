/*
 * Exercises the package archiver from both ends, recording files into packages and reading them
 * back. Well-formed packages come from a recording Archiver and damaged ones are assembled by
 * hand; they are then parsed here directly, drained entry by entry, or replayed through file
 * streams that ask the global read archiver. The record archiver, the read archiver and the
 * random-access flag are process-wide, so a test that sets one has to clear it before its archiver
 * is destroyed. A take can block until the reader's thread delivers, which is why takes run under
 * a time limit.
 */
#include "core/Archiver.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "core/LogChannel.h"
#include "core/Stream.h"
#include "tests/support/TestFolder.h"

namespace {

using zv::test::LogCapture;
using zv::test::TestFolder;

// Compared with the whole captured log, so a failure reported twice breaks a test just as a
// missing report does.
const char* const loadFailed =
    "Archiver::loadNextFile failed! Are you out of memory or using a corrupt archive?\n";
const char* const unusedLine = "The following files were left unused at the end of the archive queue!!!!\n";

// Every seventh byte is random and the others cycle through the 23 letters from a to w, so the
// data shrinks under compression without becoming trivial. The sequence of mt19937 is fixed by the
// C++ standard, so one seed gives the same bytes on each run.
std::string pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i % 7 == 0 ? random() : 'a' + i % 23);
    return s;
}

zv::ByteArray toBytes(const std::string& s) {
    return zv::ByteArray(s.begin(), s.end());
}

// Records (name, content) pairs into a package held in memory, each as the
// loader would open it from a memory stream named after the file.
zv::ByteArray recordPackage(const std::vector<std::pair<std::string, std::string>>& files) {
    zv::ByteArray package;
    zv::MemWriteStream out(&package);
    zv::Archiver writer(&out);
    for (const auto& [name, content] : files) {
        const zv::ByteArray bytes = toBytes(content);
        zv::MemReadStream in(&bytes);
        in.setName(name);
        writer.addFile(in);
        EXPECT_EQ(in.tell(), 0) << "the recorded stream is rewound";
    }
    return package;
}

// One entry as a package stores it, for building damaged packages by hand.
struct RawPiece {
    // The inflated length the entry claims. It is independent of what compressed really inflates
    // to, which lets a test make the two disagree.
    std::uint32_t length;
    std::string compressed;
};
// Appends the value in the machine's own byte order, the same order in which parse copies it back
// out.
void putU32(zv::ByteArray& to, std::uint32_t v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    to.insert(to.end(), p, p + 4);
}
// Lays out one entry: the name with a closing zero byte, the inflated size, the stored size, then
// for each piece its length, its packed size and its data. Nothing is checked for consistency. A
// negative storedOverride keeps the true stored size; the parameter is 64 bits wide so that -1
// stays distinct from each 32-bit value.
void putEntry(zv::ByteArray& to, const std::string& name, std::uint32_t size,
              const std::vector<RawPiece>& pieces, std::int64_t storedOverride = -1) {
    to.insert(to.end(), name.begin(), name.end());
    to.push_back(0);
    putU32(to, size);
    // Counts the two 4-byte fields ahead of each piece as well as its data, so one piece of 13
    // compressed bytes gives a stored size of 21.
    std::uint32_t stored = 0;
    for (const RawPiece& p : pieces)
        stored += 8 + static_cast<std::uint32_t>(p.compressed.size());
    putU32(to, storedOverride >= 0 ? static_cast<std::uint32_t>(storedOverride) : stored);
    for (const RawPiece& p : pieces) {
        putU32(to, p.length);
        putU32(to, static_cast<std::uint32_t>(p.compressed.size()));
        to.insert(to.end(), p.compressed.begin(), p.compressed.end());
    }
}
std::string deflated(const std::string& bytes) {
    // compressBound gives the worst-case size. compress then overwrites n with the size really
    // used, and the resize below drops the unused tail, which would otherwise be counted as packed
    // data.
    uLongf n = compressBound(bytes.size());
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(bytes.data()),
             bytes.size());
    out.resize(n);
    return out;
}

// The entries of a package as a parse of the format sees them.
struct ParsedEntry {
    std::string name;
    std::uint32_t size = 0, stored = 0;
    // The inflated length of each piece in package order, which shows where the writer cut the
    // file.
    std::vector<std::uint32_t> lengths;
    std::string content;
};
// Reads the format without help from the Archiver, so a mistake made alike in its writer and
// reader still shows. It expects a well-formed package: sizes are followed without bounds checks,
// so the hand-damaged packages go only to the reader.
std::vector<ParsedEntry> parse(const zv::ByteArray& package) {
    std::vector<ParsedEntry> entries;
    std::size_t at = 0;
    // Copies with memcpy because the fields follow a name of arbitrary length and may lie at
    // unaligned offsets.
    auto u32 = [&] {
        std::uint32_t v;
        std::memcpy(&v, package.data() + at, 4);
        at += 4;
        return v;
    };
    while (at < package.size()) {
        ParsedEntry e;
        while (package[at])
            e.name += static_cast<char>(package[at++]);
        ++at;
        e.size = u32();
        e.stored = u32();
        // The stored size covers the piece headers too, so the end is counted from the first piece
        // header. An empty file has end equal to at and skips the loop.
        const std::size_t end = at + e.stored;
        while (at < end) {
            // Declarators are initialized from left to right, so the length is taken from the
            // package before the packed size.
            const std::uint32_t length = u32(), packed = u32();
            std::string piece(length, '\0');
            // uncompress takes n as the room available, so a piece that inflates past its stated
            // length returns Z_BUF_ERROR instead of Z_OK.
            uLongf n = length;
            EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(piece.data()), &n, package.data() + at, packed),
                      Z_OK);
            e.lengths.push_back(length);
            e.content += piece;
            at += packed;
        }
        entries.push_back(e);
    }
    return entries;
}

// Runs f on another thread; a reader that never releases the loader fails the
// test instead of blocking the run.
template <class F> auto withTimeout(F f) {
    // The async policy is needed: under the default policy the call could be deferred, and
    // wait_for would then answer deferred without ever running it.
    auto result = std::async(std::launch::async, f);
    const bool done = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(done) << "the package reader left the loader waiting";
    if (!done)
        std::abort(); // the blocked thread cannot be joined
    return result.get();
}

// Takes every entry in order until the package refuses.
std::vector<std::pair<std::string, std::string>> takeAll(zv::Archiver& reader) {
    return withTimeout([&reader] {
        std::vector<std::pair<std::string, std::string>> got;
        zv::ArchiveStream* entry = nullptr;
        // A null name accepts whichever entry comes next, and a false return ends the loop.
        while (reader.takeNext(nullptr, entry)) {
            std::string content(static_cast<std::size_t>(entry->size()), '\0');
            entry->read(content.data(), entry->size());
            got.emplace_back(entry->name, content);
            // A taken entry belongs to the caller; name and content have been copied by now.
            delete entry;
        }
        return got;
    });
}

// Replay through the input streams: the settings are cleared again even when
// an assertion fails.
struct ReplayScope {
    // Declare the scope after its reader. Locals are destroyed in reverse order, so the global
    // pointer is cleared before the reader it points to goes away.
    explicit ReplayScope(zv::Archiver* reader) { zv::setReadArchiver(reader); }
    ~ReplayScope() {
        zv::setReadArchiver(nullptr);
        // Reset here although the constructor does not set it: a test that turns random access on
        // relies on the scope to turn it off again.
        zv::archiveRandomAccess = false;
    }
};

// Reads size() bytes from the current position, so the stream should be freshly opened. A short
// read is reported as a failure, and the string keeps zero bytes in the part not filled.
std::string readWhole(zv::FileReadStream& in) {
    std::string s(static_cast<std::size_t>(in.size()), '\0');
    EXPECT_EQ(in.read(s.data(), in.size()), in.size());
    return s;
}

TEST(ArchiverTest, FilesAreCutIntoPiecesOfTheFixedSize) {
    // One byte more than a piece holds. Its first 102400 bytes must give exactly one piece with no
    // empty one behind it, and the full 102401 bytes must give a second piece of length 1.
    const std::string big = pattern(102401, 1);
    const zv::ByteArray package = recordPackage({{"empty.txt", ""},
                                                 {"base\\level\\one.bin", big.substr(0, 102400)},
                                                 {"two.bin", big},
                                                 {"small.txt", "hello"}});
    const std::vector<ParsedEntry> entries = parse(package);
    ASSERT_EQ(entries.size(), 4u);

    EXPECT_EQ(entries[0].name, "empty.txt");
    EXPECT_EQ(entries[0].size, 0u);
    // An empty file has no pieces, so its entry is only the name and two zero fields.
    EXPECT_EQ(entries[0].stored, 0u);
    EXPECT_TRUE(entries[0].lengths.empty());

    EXPECT_EQ(entries[1].name, "base/level/one.bin"); // backslashes are stored as '/'
    EXPECT_EQ(entries[1].lengths, (std::vector<std::uint32_t>{102400}));
    EXPECT_EQ(entries[1].content, big.substr(0, 102400));

    EXPECT_EQ(entries[2].size, 102401u);
    EXPECT_EQ(entries[2].lengths, (std::vector<std::uint32_t>{102400, 1}));
    EXPECT_EQ(entries[2].content, big);

    // Each piece is zlib's one-shot default compression, so packages from
    // different builds are byte-identical.
    const std::string piece = deflated("hello");
    EXPECT_EQ(entries[3].stored, 8 + piece.size());
    // small.txt was recorded last, so its compressed bytes are the very end of the package.
    EXPECT_EQ(std::string(package.end() - static_cast<long>(piece.size()), package.end()), piece);
}

TEST(ArchiverTest, RecordedLoadReplaysThroughTheInputStreams) {
    TestFolder folder("archiver-replay");
    // The big file spans three pieces, 102400 + 102400 + 45200 bytes, and empty files stand both
    // between other entries and at the end.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Base/Level/a.txt", "first file"},
        {"base/empty.dat", ""},
        {"base/big.bin", pattern(250000, 2)},
        {"base/last-empty.dat", ""}, // an empty file as the very last entry
    };
    for (const auto& [name, content] : files)
        folder.write(name, content);

    const std::string packagePath = folder.path("level.cage");
    {
        // The inner block destroys the writer and its file stream before the package is opened
        // again for reading.
        zv::FileWriteStream out(packagePath);
        zv::Archiver writer(&out);
        zv::setRecordArchiver(&writer);
        EXPECT_TRUE(zv::isRecordingArchive());
        for (const auto& [name, content] : files) {
            // Nothing calls addFile here: file streams put themselves into the package while a
            // record archiver is set.
            zv::FileReadStream in(folder.path(name));
            ASSERT_TRUE(in.isOpen());
            EXPECT_EQ(readWhole(in), content) << "the loader still reads the whole file while recording";
        }
        // Cleared while the writer still exists, so that no later stream can record into a
        // destroyed one.
        zv::setRecordArchiver(nullptr);
        EXPECT_FALSE(zv::isRecordingArchive());
    }

    // The captures are declared outside the block and compared after it, so messages logged while
    // the reader is being destroyed count as well.
    LogCapture warnings(zv::warningLog);
    LogCapture errors(zv::errorLog);
    {
        // Opened before the replay scope, so the package itself comes from disk. Once the read
        // archiver is set, opening a file stream asks the package instead.
        zv::FileReadStream package(packagePath);
        zv::Archiver reader(&package);
        ReplayScope replay(&reader);
        for (const auto& [name, content] : files) {
            // Names compare without regard to letter case or slash kind.
            std::string asked = folder.path(name);
            std::replace(asked.begin(), asked.end(), '/', '\\');
            for (char& c : asked)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            zv::FileReadStream in;
            ASSERT_TRUE(withTimeout([&] { return in.open(asked); })) << name;
            EXPECT_EQ(readWhole(in), content) << name;
        }
        EXPECT_TRUE(reader.isFinished());
        EXPECT_EQ(reader.queuedCount(), 0u);
        zv::FileReadStream more;
        // With the package used up, an open has to fail rather than wait for an entry that cannot
        // come.
        EXPECT_FALSE(withTimeout([&] { return more.open("anything.txt"); }));
    }
    EXPECT_EQ(warnings.text(), "");
    EXPECT_EQ(errors.text(), "");
}

TEST(ArchiverTest, SkippedFileLeavesTheRestQueuedAndListed) {
    const zv::ByteArray package = recordPackage({{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}});
    LogCapture warnings(zv::warningLog);
    {
        zv::MemReadStream in(&package);
        zv::Archiver reader(&in);
        ReplayScope replay(&reader);
        zv::FileReadStream a, c, again;
        EXPECT_TRUE(withTimeout([&] { return a.open("a.txt"); }));
        // The loader skips b.txt: c.txt is not the next recorded file, and the
        // recorded entry keeps waiting.
        EXPECT_FALSE(withTimeout([&] { return c.open("c.txt"); }));
        // Asking again gives the same answer, as the first refusal did not use up b.txt. Both
        // entries are therefore still counted in the queue.
        EXPECT_FALSE(withTimeout([&] { return again.open("c.txt"); }));
        EXPECT_EQ(reader.queuedCount(), 2u);
    }
    // The leftovers are listed in package order and numbered from 1.
    EXPECT_EQ(warnings.text(), std::string("---------------------\n") + unusedLine +
                                   "1: b.txt\n2: c.txt\n---------------------\n");
}

TEST(ArchiverTest, MarkersRealignTheReplay) {
    zv::ByteArray package;
    {
        zv::MemWriteStream out(&package);
        zv::Archiver writer(&out);
        zv::recordArchiveMarker("APEX_INIT"); // not recording: nothing
        zv::setRecordArchiver(&writer);
        const zv::ByteArray one = toBytes("one"), two = toBytes("two");
        zv::MemReadStream a(&one), b(&two);
        a.setName("init/a.txt");
        writer.addFile(a);
        zv::recordArchiveMarker("APEX_INIT");
        b.setName("after.txt");
        writer.addFile(b);
        zv::setRecordArchiver(nullptr);
    }
    const std::vector<ParsedEntry> entries = parse(package);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].name, "APEX_INIT");
    // A marker is stored like a file, under the marker's name and with sixteen zero bytes as
    // content, so parse needs no special case for it.
    EXPECT_EQ(entries[1].content, std::string(16, '\0'));
    EXPECT_EQ(entries[1].lengths.size(), 1u);

    zv::skipToArchiveMarker("APEX_INIT"); // not replaying: nothing
    zv::MemReadStream in(&package);
    zv::Archiver reader(&in);
    ReplayScope replay(&reader);
    // The step's own file was recorded but is not read again in replay.
    withTimeout([] {
        // The skip discards init/a.txt and the marker itself, which leaves after.txt as the next
        // entry. The lower-case spelling shows that marker names compare without regard to letter
        // case.
        zv::skipToArchiveMarker("apex_init");
        return 0;
    });
    zv::FileReadStream next;
    ASSERT_TRUE(withTimeout([&] { return next.open("after.txt"); }));
    EXPECT_EQ(readWhole(next), "two");
    // No such marker remains, so the search has to return false at the end of the package instead
    // of waiting.
    EXPECT_FALSE(withTimeout([&] { return reader.skipToMarker("APEX_OBJECT"); }));
}

TEST(ArchiverTest, RandomAccessTakesEachEntryOnceInPackageOrder) {
    const zv::ByteArray package =
        recordPackage({{"x.txt", "x"}, {"cage_appendix_header", "header"}, {"y.txt", "y"}, {"z.txt", "z"}});
    zv::MemReadStream in(&package);
    zv::Archiver reader(&in);
    ReplayScope replay(&reader);
    zv::archiveRandomAccess = true;
    // Each call opens a stream of its own. The failure text equals none of the recorded contents,
    // so a refusal cannot pass for a successful read.
    auto open = [](const char* name) {
        return withTimeout([name] {
            zv::FileReadStream s;
            return s.open(name) ? readWhole(s) : std::string("<failed>");
        });
    };
    // The search only moves forward. Taking the header passes x.txt, taking z.txt passes y.txt,
    // and passed entries are dropped, which is why the queue is empty at the end.
    EXPECT_EQ(open("CAGE_APPENDIX_HEADER"), "header");
    EXPECT_EQ(open("cage_appendix_header"), "<failed>");
    EXPECT_EQ(open("z.txt"), "z");
    EXPECT_EQ(open("y.txt"), "<failed>") << "lies before an entry already taken";
    EXPECT_EQ(reader.queuedCount(), 0u);
}

// Every prefix of a package: the whole entries before the cut are delivered
// intact, a cut inside an entry ends the reader with the failure line, and no
// take is left waiting.
TEST(ArchiverTest, TruncatedPackagesDeliverWholeEntriesAndNeverHang) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.txt", "alpha alpha alpha"}, {"e.txt", ""}, {"b.bin", pattern(102405, 3)}, {"c.txt", "gamma"}};
    const zv::ByteArray package = recordPackage(files);
    // Offsets at which entries end, starting with 0. Recording each file alone gives the size of
    // its entry.
    std::vector<std::size_t> boundaries = {0};
    {
        zv::ByteArray partial;
        for (const auto& file : files) {
            partial = recordPackage({file});
            boundaries.push_back(boundaries.back() + partial.size());
        }
    }
    // Holds because a package is just its entries end to end, with no header or index of its own.
    // The expected counts below rest on this.
    ASSERT_EQ(boundaries.back(), package.size());

    std::vector<std::size_t> cuts;
    // Goes byte by byte up to 200, through the small entries and the header of b.bin, then in
    // steps of 997 through its data.
    for (std::size_t cut = 0; cut < package.size(); cut += cut < 200 ? 1 : 997)
        cuts.push_back(cut);
    // Adds cuts at and shortly before each boundary: a boundary at 50 gives 50, 49, 48, 45, 41 and
    // 38. The comparison keeps the unsigned subtraction from wrapping. The last boundary also adds
    // the uncut package, which the loop above leaves out.
    for (std::size_t b : boundaries)
        for (std::size_t d : {0, 1, 2, 5, 9, 12})
            if (b >= d)
                cuts.push_back(b - d);
    for (std::size_t cut : cuts) {
        const zv::ByteArray prefix(package.begin(), package.begin() + static_cast<long>(cut));
        LogCapture errors(zv::errorLog);
        std::vector<std::pair<std::string, std::string>> got;
        {
            zv::MemReadStream in(&prefix);
            zv::Archiver reader(&in);
            got = takeAll(reader);
            EXPECT_TRUE(reader.isFinished());
        }
        // Counts the entries that end at or before the cut. With boundaries 0, 40 and 54, a cut at
        // 45 gives 1, because 40 fits and 54 does not.
        std::size_t whole = 0;
        while (whole + 1 < boundaries.size() && boundaries[whole + 1] <= cut)
            ++whole;
        ASSERT_EQ(got.size(), whole) << "cut at " << cut;
        for (std::size_t i = 0; i < whole; ++i)
            EXPECT_EQ(got[i], files[i]) << "cut at " << cut;
        // A cut exactly between entries looks like a shorter complete package and logs nothing. A
        // cut at 0 leaves an empty package, which does report the failure.
        const bool atBoundary = cut > 0 && boundaries[whole] == cut;
        EXPECT_EQ(errors.text(), atBoundary ? "" : loadFailed) << "cut at " << cut;
    }
}

TEST(ArchiverTest, CorruptEntriesEndTheReaderWithoutWritingPastTheEntry) {
    const std::string text = "some text some text some text";
    const std::string ok = deflated(text);
    std::string garbage(64, '\0');
    std::mt19937 random(4);
    for (char& c : garbage)
        c = static_cast<char>(random());
    std::string bad = ok;
    // Flips four bits in the middle of the data. The two-byte zlib header stays intact, so the
    // damage comes to light only while inflating or in the checksum.
    bad[bad.size() / 2] ^= 0x55;
    const std::string longer = deflated(pattern(5000, 5));

    struct Case {
        const char* what;
        std::uint32_t size;
        std::vector<RawPiece> pieces;
        // Passed on as storedOverride, so -1 writes the true stored size.
        std::int64_t stored;
    };
    // Each case breaks one relation between the sizes or the data itself. A stored size of 12, for
    // example, leaves 4 bytes after the 8-byte piece header, fewer than the compressed text needs;
    // and deflate shrinks data by roughly 1032 to 1 at best, so a few dozen bytes cannot hold
    // 1000000.
    const std::vector<Case> cases = {
        {"piece longer than the entry", 10, {{30, ok}}, -1},
        {"piece inflating past its length", 5000, {{10, longer}}, -1},
        {"size beyond deflate's ratio", 1000000, {{30, ok}}, -1},
        {"size beyond any sane entry", 0xFFFFFFF0u, {{30, ok}}, -1},
        {"stored beyond the file", 30, {{30, ok}}, 1000000},
        {"stored shorter than a piece header", 30, {{30, ok}}, 5},
        {"piece data beyond stored", 30, {{30, ok}}, 12},
        {"piece longer than a piece", 200000, {{200000, ok}}, -1},
        {"zero piece length", 30, {{0, ok}}, -1},
        {"garbage data", 30, {{30, garbage}}, -1},
        {"damaged data", 30, {{30, bad}}, -1},
    };
    for (const Case& c : cases) {
        zv::ByteArray package;
        // The entry ahead of the damage must still be delivered, while the intact one behind it
        // must not: the reader stops for good at the first corrupt entry.
        putEntry(package, "good.txt", 4, {{4, deflated("good")}});
        putEntry(package, "bad.txt", c.size, c.pieces, c.stored);
        putEntry(package, "after.txt", 4, {{4, deflated("late")}});
        LogCapture errors(zv::errorLog);
        std::vector<std::pair<std::string, std::string>> got;
        {
            zv::MemReadStream in(&package);
            zv::Archiver reader(&in);
            got = takeAll(reader);
        }
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0].second, "good") << c.what;
        EXPECT_EQ(errors.text(), loadFailed) << c.what;
    }

    // Garbage from the first byte on.
    for (std::size_t n : {1, 7, 9, 64}) {
        const zv::ByteArray package(garbage.begin(), garbage.begin() + static_cast<long>(n));
        zv::MemReadStream in(&package);
        zv::Archiver reader(&in);
        // The main point is that takeAll returns at all; the number of entries is only bounded.
        EXPECT_TRUE(takeAll(reader).size() <= 1) << n;
    }
}

// Unlike the corrupt cases, a piece that inflates to less than its stated length is not fatal. Its
// packed size is still right, so the start of the next entry is known.
TEST(ArchiverTest, ShortInflatedPieceIsReportedAndReadingGoesOn) {
    zv::ByteArray package;
    putEntry(package, "short.txt", 10, {{10, deflated("12345")}});
    putEntry(package, "next.txt", 4, {{4, deflated("next")}});
    LogCapture errors(zv::errorLog);
    std::vector<std::pair<std::string, std::string>> got;
    {
        zv::MemReadStream in(&package);
        zv::Archiver reader(&in);
        got = takeAll(reader);
    }
    ASSERT_EQ(got.size(), 2u);
    // takeAll sizes its string from the entry, so a result of exactly five characters shows that
    // the entry's size was reduced from the claimed 10 and not padded.
    EXPECT_EQ(got[0].second, "12345");
    EXPECT_EQ(got[1].second, "next");
    EXPECT_EQ(errors.text(), "FAIL: Decompressed Data Len != Original Data Len!!  5 != 10\n");
}

// A package stream that holds its bytes back until the test lets it go on, so
// that the loader is already waiting when the reader meets the damage.
class GatedStream : public zv::MemReadStream {
public:
    using MemReadStream::MemReadStream;
    // Each read waits on the gate, but once the promise is fulfilled the wait returns immediately,
    // so only reads before that point are held back.
    int read(void* destination, int count) override {
        gate.wait();
        return MemReadStream::read(destination, count);
    }
    // Set this before an Archiver receives the stream, since waiting on an empty shared_future is
    // undefined.
    std::shared_future<void> gate;
};

TEST(ArchiverTest, LoaderWaitingForAnEntryIsReleasedWhenTheReaderFails) {
    // The name is complete, but only two of the eight bytes for the size and the stored size
    // follow it.
    const zv::ByteArray package = {'a', 0, 5, 0}; // the header breaks off
    std::promise<void> open;
    GatedStream in(&package);
    in.gate = open.get_future().share();
    LogCapture errors(zv::errorLog);
    {
        zv::Archiver reader(&in);
        auto waiting = std::async(std::launch::async, [&reader] {
            zv::ArchiveStream* entry = nullptr;
            return reader.takeNext("a", entry);
        });
        // Shows that the take is really waiting. A slow machine cannot upset this, because the
        // reader gets no byte until the gate opens.
        EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
        open.set_value();
        ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_FALSE(waiting.get());
        EXPECT_TRUE(reader.isFinished());
    }
    EXPECT_EQ(errors.text(), loadFailed);
}

TEST(ArchiverTest, PackagesWithNothingToReadFinishAtOnce) {
    LogCapture errors(zv::errorLog);
    // An empty package reports the failure line and has no entries.
    const zv::ByteArray empty;
    zv::MemReadStream emptyIn(&empty);
    zv::Archiver emptyReader(&emptyIn);
    EXPECT_TRUE(takeAll(emptyReader).empty());

    // A package that could not be opened starts no thread and refuses takes.
    zv::FileReadStream missing("/nonexistent/level.cage");
    zv::Archiver closedReader(&missing);
    EXPECT_TRUE(closedReader.isFinished());
    EXPECT_TRUE(takeAll(closedReader).empty());
    // Switched by hand, as no ReplayScope in this test would clear it.
    zv::archiveRandomAccess = true;
    zv::ArchiveStream* entry = nullptr;
    EXPECT_FALSE(withTimeout([&] { return closedReader.takeByName("x", entry); }));
    zv::archiveRandomAccess = false;

    // A writer over a closed stream writes nothing.
    zv::FileWriteStream closed;
    zv::Archiver writer(&closed);
    const zv::ByteArray bytes = toBytes("abc");
    zv::MemReadStream file(&bytes);
    file.setName("abc.txt");
    writer.addFile(file);
    EXPECT_EQ(closed.tell(), -1);
    // The reader is still alive here, so its thread has to be joined before the log is compared,
    // or a late failure line could be missed. The single expected line belongs to the empty
    // package; the closed one logs nothing.
    emptyReader.join();
    EXPECT_EQ(errors.text(), loadFailed);
}

} // namespace
