/*
 * Checks byte streams over memory and disk, the string and value helpers that run on them, and the
 * archive hooks that can supply or record what a reader opens. The memory reader can be used as a
 * zv::FileReadStream, so one sequence of string reads runs on both kinds. Record and roundTrip
 * build versioned files, and FakeArchive plays the package. The hooks are set through free
 * functions and outlast a single stream, so ArchiveScope clears them before the next test opens a
 * file.
 */
#include "core/Stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <utility>

#include "tests/support/TestFolder.h"

namespace {

using zv::ByteArray;
using zv::test::TestFolder;

ByteArray bytesOf(const std::string& text) {
    return ByteArray(text.begin(), text.end());
}

TEST(StreamTest, ReadStringStopsAfterTheTerminatorOrAtTheEnd) {
    // The explicit length 4 keeps the embedded zero and the c behind it; a bare literal would end
    // at the zero.
    const ByteArray withTerminator = bytesOf(std::string("ab\0c", 4));
    zv::MemReadStream in(&withTerminator);
    EXPECT_EQ(zv::readString(in), "ab");
    char next = 0;
    // Reading ahead must not swallow bytes beyond the terminator, so the next read has to deliver
    // c.
    ASSERT_EQ(in.read(&next, 1), 1);
    EXPECT_EQ(next, 'c');

    const ByteArray unterminated = bytesOf("ab");
    zv::MemReadStream end(&unterminated);
    std::string text = "old";
    // The stream ended before the terminator: a record cut short.
    EXPECT_FALSE(zv::readStringInto(end, text));
    // A cut-short read reports false but still replaces the old text with the bytes it found.
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(end.read(&next, 1), 0);

    // A terminator other than 0 is kept, and a string longer than any read
    // chunk comes out whole.
    const std::string longText(10000, 'x');
    const ByteArray lines = bytesOf(longText + "\nrest");
    zv::MemReadStream linesIn(&lines);
    // The newline stays in the result, whereas a zero terminator is dropped.
    EXPECT_EQ(zv::readString(linesIn, '\n'), longText + "\n");
    EXPECT_EQ(zv::readString(linesIn), "rest");

    // The 13 bytes are 5 + 1 + 6 + 1, so the final zero is part of the data and the second string
    // counts as complete.
    const ByteArray two = bytesOf(std::string("first\0second\0", 13));
    zv::MemReadStream skipping(&two);
    EXPECT_TRUE(zv::skipString(skipping));
    EXPECT_TRUE(zv::readStringInto(skipping, text));
    EXPECT_EQ(text, "second");
    // Nothing is left, so there is no terminator to find and the skip fails.
    EXPECT_FALSE(zv::skipString(skipping));
}

// Strings are read ahead in chunks that grow from a small first one; one of
// any length, ending anywhere in or just past a chunk, comes out whole and
// leaves the stream just after its terminator, from memory and from disk.
TEST(StreamTest, StringsOfEveryChunkBoundaryLeaveTheStreamAfterTheirTerminator) {
    // The lengths cluster on both sides of 64, 192 and 4096. The terminator adds a byte, so a
    // string of 63 takes 64 bytes in the stream.
    const std::size_t lengths[] = {0, 1, 62, 63, 64, 65, 127, 191, 192, 193, 447, 4095, 4096, 4097, 9000};
    std::string bytes;
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
        // Each string uses its own letter, so bytes that leak in from a neighbour show up in the
        // comparison.
        bytes += std::string(lengths[i], static_cast<char>('a' + i % 26));
        bytes += '\0';
    }
    bytes += "tail";
    TestFolder folder("stream-strings");
    const std::string path = folder.write("strings.bin", bytes);
    const ByteArray memory = bytesOf(bytes);
    zv::MemReadStream fromMemory(&memory);
    zv::FileReadStream fromDisk(path);
    ASSERT_TRUE(fromDisk.isOpen());
    // The cast gives both entries the same pointer type, without which the list's element type
    // could not be deduced.
    for (zv::FileReadStream* in : {static_cast<zv::FileReadStream*>(&fromMemory), &fromDisk}) {
        int offset = 0;
        for (std::size_t i = 0; i < std::size(lengths); ++i) {
            std::string text = "old";
            ASSERT_TRUE(zv::readStringInto(*in, text)) << lengths[i];
            EXPECT_EQ(text, std::string(lengths[i], static_cast<char>('a' + i % 26))) << lengths[i];
            // The position advances by the text and its terminator: lengths 0 and 1 end at offsets
            // 1 and 3.
            offset += static_cast<int>(lengths[i]) + 1;
            EXPECT_EQ(in->tell(), offset) << lengths[i];
        }
        char tail[8] = {};
        // Eight bytes are asked for and four remain; the zero-filled buffer ends the text for the
        // comparison below.
        EXPECT_EQ(in->read(tail, sizeof tail), 4);
        EXPECT_STREQ(tail, "tail");
    }
}

TEST(StreamTest, WriteStringEndsWithOneZeroByte) {
    ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    zv::writeString(out, "");
    EXPECT_EQ(bytes, ByteArray{0});
    zv::writeString(out, "hi");
    EXPECT_EQ(bytes, (ByteArray{0, 'h', 'i', 0}));
    // One byte for the empty string and three for "hi" with its zero.
    EXPECT_EQ(out.tell(), 4);
}

TEST(StreamTest, MemoryWriteAppendsToWhatTheArrayHolds) {
    // The ten bytes already present stay in front, so four more make a size of 14, while tell()
    // counts only what went through the stream.
    ByteArray bytes(10, 7);
    zv::MemWriteStream out;
    // A refused attach leaves the stream closed, and a write to it reports 0 bytes.
    EXPECT_FALSE(out.attach(nullptr));
    EXPECT_FALSE(out.isOpen());
    EXPECT_EQ(out.write("abcd", 4), 0);
    ASSERT_TRUE(out.attach(&bytes));
    EXPECT_EQ(out.write("abcd", 4), 4);
    EXPECT_EQ(bytes.size(), 14u);
    EXPECT_EQ(out.tell(), 4);
    // Many small writes must not reallocate each time.
    EXPECT_GE(bytes.capacity(), 10u + zv::MemWriteStream::growthStep);
    // Rewinding empties the whole array, including the ten bytes that were there before the stream
    // was attached.
    out.rewind();
    EXPECT_EQ(bytes.size(), 0u);
    EXPECT_EQ(out.tell(), 0);
    out.write("xy", 2);
    out.close();
    EXPECT_FALSE(out.isOpen());
    // Unlike the disk writer, which reports -1 once closed, this stream keeps its last position.
    // The bytes remain in the caller's array.
    EXPECT_EQ(out.tell(), 2);
    EXPECT_EQ(bytes, bytesOf("xy"));
}

// A read past the end copies only what is left and says how much.
TEST(StreamTest, MemoryReadPastTheEndReturnsWhatWasLeft) {
    const ByteArray bytes = bytesOf("12345");
    zv::MemReadStream in;
    EXPECT_FALSE(in.attach(nullptr));
    EXPECT_EQ(in.tell(), -1);
    ASSERT_TRUE(in.attach(&bytes));
    // A memory stream cannot be opened by name; it gets its bytes through attach or the
    // constructor.
    EXPECT_FALSE(in.open("anything"));
    EXPECT_EQ(in.size(), 5);

    char buffer[8];
    // The filler shows exactly which bytes of the buffer a short read touched.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(in.read(buffer, 3), 3);
    EXPECT_EQ(in.tell(), 3);
    EXPECT_EQ(in.bytesLeft(), 2);
    EXPECT_EQ(in.read(buffer, 8), 2);
    // The first read left 123, and the second put 45 over the first two characters, so the 3 and
    // the filler survive.
    EXPECT_EQ(std::string(buffer, 8), "453#####");
    EXPECT_EQ(in.read(buffer, 8), 0);
    EXPECT_EQ(in.tell(), in.size());
    EXPECT_EQ(in.bytesLeft(), 0);

    in.rewind();
    // Skips are clamped to the data: from 4, +100 stops at 5, and from there -100 stops at 0.
    in.skip(4);
    EXPECT_EQ(in.tell(), 4);
    in.skip(100);
    EXPECT_EQ(in.tell(), 5);
    in.skip(-100);
    EXPECT_EQ(in.tell(), 0);

    EXPECT_EQ(in.close(), 0);
    EXPECT_FALSE(in.isOpen());
    EXPECT_EQ(in.size(), 0);
    EXPECT_EQ(in.bytesLeft(), 0);
    EXPECT_EQ(in.read(buffer, 1), 0);
}

TEST(StreamTest, ClosedStreamsMoveNothing) {
    zv::FileReadStream in;
    char buffer[4];
    EXPECT_FALSE(in.isOpen());
    EXPECT_EQ(in.read(buffer, 4), 0);
    EXPECT_EQ(in.tell(), -1);
    EXPECT_EQ(in.size(), 0);
    EXPECT_EQ(in.bytesLeft(), 0);
    // Skip and rewind return nothing to check here; they only have to be harmless without a file.
    in.skip(3);
    in.rewind();
    EXPECT_EQ(in.close(), 0);

    zv::FileWriteStream out;
    EXPECT_FALSE(out.isOpen());
    EXPECT_EQ(out.write("abc", 3), 0);
    EXPECT_EQ(out.tell(), -1);
    out.rewind();
    EXPECT_EQ(out.tell(), -1);
}

TEST(StreamTest, DiskFilesReadToTheEndAndReportTheirSize) {
    TestFolder folder("stream-disk");
    const std::string first = folder.write("first.bin", "0123456789");
    const std::string second = folder.write("second.bin", "abc");

    zv::FileReadStream in(first);
    ASSERT_TRUE(in.isOpen());
    EXPECT_EQ(in.name(), first);
    EXPECT_EQ(in.size(), 10);
    char buffer[16];
    in.skip(2);
    EXPECT_EQ(in.tell(), 2);
    EXPECT_EQ(in.bytesLeft(), 8);
    // Skipping 2 of the 10 bytes leaves 8, so a request for 16 returns 8 and the next one returns
    // 0.
    EXPECT_EQ(in.read(buffer, 16), 8);
    EXPECT_EQ(in.read(buffer, 16), 0);
    EXPECT_EQ(in.tell(), in.size());
    EXPECT_EQ(in.bytesLeft(), 0);
    // A disk file lets the position go past its end: nothing is left there,
    // not a negative count.
    in.skip(5);
    EXPECT_EQ(in.tell(), 15);
    EXPECT_EQ(in.bytesLeft(), 0);
    in.rewind();
    EXPECT_EQ(in.read(buffer, 1), 1);
    EXPECT_EQ(buffer[0], '0');

    // Opening while another file is open switches to the new one, with its own size and the
    // position back at 0.
    ASSERT_TRUE(in.open(second));
    EXPECT_EQ(in.size(), 3);
    EXPECT_EQ(in.tell(), 0);
    EXPECT_EQ(in.close(), 0);
    EXPECT_EQ(in.name(), "");

    EXPECT_FALSE(in.open(folder.path("missing.bin")));
    EXPECT_FALSE(in.open(folder.path())); // a folder is not a file
    // After the failed opens the stream holds no file, rather than keeping an earlier one.
    EXPECT_FALSE(in.isOpen());
}

TEST(StreamTest, WriteTellCountsBytesSinceOpenOrRewind) {
    TestFolder folder("stream-write");
    const std::string path = folder.path("out.bin");
    zv::FileWriteStream out(path);
    ASSERT_TRUE(out.isOpen());
    EXPECT_EQ(out.tell(), 0);
    const std::string hundred(100, 'a');
    EXPECT_EQ(out.write(hundred.data(), 100), 100);
    EXPECT_EQ(out.tell(), 100);
    // Rewinding a disk writer moves the position but does not shorten the file: ten b's replace
    // the first ten a's, the other 90 stay, and tell() counts from 0 again.
    out.rewind();
    EXPECT_EQ(out.write("bbbbbbbbbb", 10), 10);
    EXPECT_EQ(out.tell(), 10);
    EXPECT_EQ(out.close(), 0);
    EXPECT_EQ(out.tell(), -1);
    EXPECT_EQ(out.name(), "");
    EXPECT_EQ(zv::test::readBytes(path), std::string(10, 'b') + std::string(90, 'a'));

    // Reopening truncates, and an open stream closes its earlier file first.
    ASSERT_TRUE(out.open(path));
    ASSERT_TRUE(out.open(folder.path("other.bin")));
    out.close();
    // The reopening emptied this file and nothing was written before the switch to other.bin.
    EXPECT_EQ(zv::test::readBytes(path), "");
    EXPECT_FALSE(out.open(""));
    EXPECT_FALSE(out.open(nullptr));
    EXPECT_FALSE(out.open(folder.path("no/such/folder.bin")));
}

// A tiny versioned record: the reader stores the file's version in the stream
// and the object reads its optional field only from version 84 on.
struct Record {
    std::int32_t count = 0;
    float weight = 1.0f; // since version 84

    // The version test here and the one in read must stay in step; if only one changed, the reader
    // would expect a field that is absent or leave one unread.
    void write(zv::FileWriteStream& out) const {
        zv::writeValue(out, count);
        if (out.getVersion() > 83)
            zv::writeValue(out, weight);
    }
    bool read(zv::FileReadStream& in) {
        if (!zv::readValue(in, count))
            return false;
        // For version 83 or lower this is true without touching the stream, so weight keeps its
        // default of 1.
        return in.getVersion() <= 83 || zv::readValue(in, weight);
    }
};

// Writes the version and then the record to path, reads both back, and returns whether the read
// succeeded along with the object it filled.
std::pair<bool, Record> roundTrip(const std::string& path, std::int32_t version, const Record& record) {
    {
        // The writer lives only in this inner block, so it is gone before the reader opens the
        // same path.
        zv::FileWriteStream out(path);
        // This sets the version on the stream object only, and must come before record.write,
        // which asks for it. The next line puts the number into the file.
        out.setVersion(version);
        zv::writeValue(out, version);
        record.write(out);
    }
    zv::FileReadStream in(path);
    std::int32_t stored = 0;
    Record read;
    if (!zv::readValue(in, stored))
        return {false, read};
    // The version must reach the reader before the record is read, since Record::read decides by
    // it.
    in.setVersion(stored);
    EXPECT_EQ(in.getVersion(), version);
    return {read.read(in), read};
}

TEST(StreamTest, DataVersionDecidesWhichFieldsRoundTrip) {
    TestFolder folder("stream-version");
    const std::string path = folder.path("record.bin");

    auto [newOk, newer] = roundTrip(path, 105, Record{7, 2.5f});
    EXPECT_TRUE(newOk);
    EXPECT_EQ(newer.count, 7);
    EXPECT_EQ(newer.weight, 2.5f);
    // Version, count and weight take four bytes each.
    EXPECT_EQ(zv::test::readBytes(path).size(), 12u);

    auto [oldOk, older] = roundTrip(path, 83, Record{9, 2.5f});
    EXPECT_TRUE(oldOk);
    EXPECT_EQ(older.count, 9);
    // The record was written with 2.5, but version 83 leaves the field out, so the reader still
    // has its default.
    EXPECT_EQ(older.weight, 1.0f);
    EXPECT_EQ(zv::test::readBytes(path).size(), 8u);

    // Truncated: the version and half of count.
    const std::string full = zv::test::readBytes(path);
    // Six bytes are the whole four-byte version and two of the four bytes of count.
    folder.write("record.bin", full.substr(0, 6));
    zv::FileReadStream in(path);
    std::int32_t version = 0;
    ASSERT_TRUE(zv::readValue(in, version));
    std::int32_t count = -1;
    EXPECT_FALSE(zv::readValue(in, count));
    // A failed read leaves the target as it was; -1 would show a partly copied value.
    EXPECT_EQ(count, -1);
}

// Data authored on a case-insensitive system names one folder in several
// spellings; reading finds it, writing keeps the exact path.
TEST(StreamTest, ReadingIgnoresLetterCaseWritingDoesNot) {
    TestFolder folder("stream-case");
    folder.write("base/Level/Antietam/Map.TXT", "map");
    const std::string lower = folder.path("base/level/antietam/map.txt");

    zv::FileReadStream in(lower);
    ASSERT_TRUE(in.isOpen());
    EXPECT_EQ(zv::readString(in), "map");
    // The stream reports the path as it was asked for, not the spelling found on disk.
    EXPECT_EQ(in.name(), lower);
    EXPECT_TRUE(in.open(folder.path("base\\LEVEL\\antietam\\map.txt")));
    // A longer name must not match a file that merely begins the same way.
    EXPECT_FALSE(in.open(folder.path("base/level/antietam/map.txt.old")));

    // This expects a file system that tells letter case apart: base/level does not exist beside
    // base/Level, and the failed open must not create it.
    zv::FileWriteStream out(folder.path("base/level/antietam/new.txt"));
    EXPECT_FALSE(out.isOpen());
    EXPECT_FALSE(std::filesystem::exists(folder.path("base/level")));
    EXPECT_TRUE(out.open(folder.path("base/Level/Antietam/new.txt")));
}

// A stand-in for a level package: hands out entries by name and records the
// files given to it.
class FakeArchive : public zv::StreamArchive {
public:
    // On success the caller receives a newly allocated entry that this class keeps no pointer to;
    // on failure entry is left untouched.
    bool take(const std::string& name, zv::ArchiveStream*& entry) override {
        // Counted before the name is checked, so refused lookups count too.
        ++takes;
        if (name != "a.bin")
            return false;
        auto bytes = std::make_unique<std::uint8_t[]>(3);
        std::memcpy(bytes.get(), "pkg", 3);
        entry = new zv::ArchiveStream(name, std::move(bytes), 3);
        return true;
    }
    // Reading the content moves the position of the caller's stream, which is why the recording
    // test checks that the reader is back at 0.
    void addFile(zv::FileReadStream& stream) override {
        recordedName = stream.name();
        recorded = zv::readString(stream);
    }
    int takes = 0;
    std::string recordedName;
    std::string recorded;
};

// Installs both hooks for the length of a test and then sets them to null instead of restoring
// earlier ones, so scopes must not be nested.
struct ArchiveScope {
    ArchiveScope(zv::StreamArchive* read, zv::StreamArchive* record) {
        zv::setStreamReadArchive(read);
        zv::setStreamRecordArchive(record);
    }
    ~ArchiveScope() {
        zv::setStreamReadArchive(nullptr);
        zv::setStreamRecordArchive(nullptr);
    }
};

TEST(StreamTest, AReplayedPackageIsTheOnlySource) {
    TestFolder folder("stream-package", true);
    // The disk copy differs from the package's "pkg", so the content shows which source was used.
    folder.write("a.bin", "disk");
    folder.write("b.bin", "disk");
    FakeArchive package;
    // Declared after package, so it is destroyed first and the hooks are cleared while the archive
    // still exists.
    ArchiveScope scope(&package, nullptr);

    zv::FileReadStream in;
    EXPECT_FALSE(in.open(""));
    EXPECT_FALSE(in.open(nullptr));
    EXPECT_EQ(package.takes, 0); // nothing asked for an empty name

    ASSERT_TRUE(in.open("a.bin"));
    EXPECT_EQ(in.name(), "a.bin");
    EXPECT_EQ(in.size(), 3);
    EXPECT_EQ(zv::readString(in), "pkg");
    EXPECT_EQ(in.tell(), 3);
    in.skip(10);
    char c;
    EXPECT_EQ(in.read(&c, 1), 0);

    // On disk but not in the package: not found.
    EXPECT_FALSE(in.open("b.bin"));
    EXPECT_FALSE(in.isOpen());
}

TEST(StreamTest, RecordingCopiesEachDiskFileAndLeavesTheReaderAtTheStart) {
    TestFolder folder("stream-record", true);
    folder.write("c.bin", "recorded");
    FakeArchive package;
    // With no read archive the open goes to disk, and only the recording hook sees the file.
    ArchiveScope scope(nullptr, &package);

    zv::FileReadStream in("c.bin");
    ASSERT_TRUE(in.isOpen());
    EXPECT_EQ(package.recordedName, "c.bin");
    EXPECT_EQ(package.recorded, "recorded");
    EXPECT_EQ(in.tell(), 0);
    EXPECT_EQ(zv::readString(in), "recorded");
}

TEST(StreamTest, MemoryStreamsCanBeNamedForAPackage) {
    const ByteArray bytes = bytesOf("x");
    zv::MemReadStream in(&bytes);
    in.setName("marker");
    // A null name is ignored and the earlier one stays; the cast gives the null the type of a C
    // string.
    in.setName(static_cast<const char*>(nullptr));
    EXPECT_EQ(in.name(), "marker");
}

} // namespace
