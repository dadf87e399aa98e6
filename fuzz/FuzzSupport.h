#pragma once
// What every harness shares: a private scratch folder for readers that only
// take a path, and quiet log channels.
//
// Readers that take a stream are fed from memory. Readers that open a file by
// name get the input written to a file in a folder of this process's own
// (made once, removed at exit), so harnesses running side by side never read
// each other's inputs.
//
// The log channels stay empty during fuzzing (a write then costs one
// format); with CINDERVALE_FUZZ_LOG set they go to standard error, which
// shows the line a reader wrote for an input replayed by hand.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <unistd.h>

#include <map>
#include <memory>

#include "core/ArchiveStream.h"
#include "core/LogChannel.h"
#include "core/Stream.h"
#include "render/GLCaps.h"
#include "tools/NoWindow.h"

namespace fuzz {

// The folder's name is never destroyed: the exit handler that removes the
// folder runs after the destructors of statics made later than it was
// registered, a static path of the folder's own among them.
inline const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path* const folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "cindervale-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("fuzz: cannot make a scratch folder");
            std::abort();
        }
        const auto* made = new std::filesystem::path(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder(), ignored);
        });
        return made;
    }();
    return *folder;
}

// Writes the input under that name in the scratch folder; its full path.
inline std::string writeInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = scratchFolder() / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path.string();
}

inline zv::ByteArray bytesOf(const std::uint8_t* data, std::size_t size) {
    return zv::ByteArray(data, data + size);
}

inline std::string textOf(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A sample file's bytes (empty when it does not open).
inline std::string fileText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Files served from memory: installed as the reading package, it answers
// every input stream the reader opens, so nothing comes from the disk (a
// name it does not hold fails to open).
class MemoryFiles final : public zv::StreamArchive {
public:
    bool take(const std::string& name, zv::ArchiveStream*& entry) override {
        auto found = files.find(name);
        if (found == files.end())
            return false;
        const std::string& text = found->second;
        std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[text.size() + 1]);
        std::copy(text.begin(), text.end(), bytes.get());
        entry = new zv::ArchiveStream(name, std::move(bytes), static_cast<std::int32_t>(text.size()));
        return true;
    }
    void addFile(zv::FileReadStream&) override {}

    std::map<std::string, std::string> files;
};

// A level record behind its version (the input's first byte), read by
// `create`; what it makes is written back as a level save writes it and then
// deleted.
template <typename Create>
void readRecordAndWriteBack(const std::uint8_t* data, std::size_t size, Create create) {
    if (size < 1)
        return;
    const zv::ByteArray bytes(data + 1, data + size);
    zv::MemReadStream in(&bytes);
    in.setVersion(data[0]);
    auto object = create(in);
    if (object.isValid()) {
        // Kept between runs: a fresh array would grow by a large step each time.
        static zv::ByteArray out;
        out.clear();
        zv::MemWriteStream writer(&out);
        writer.setVersion(data[0]);
        object->writeLevel(writer);
        object.deleteObject();
    }
}

// The differential harnesses' one check: what was written from the second
// read must equal what was written from the first, byte for byte. A
// difference is reported with its first offset and ends the run, so that
// libFuzzer keeps the input (fuzz/regressions/<harness>/ holds those found).
inline void requireSameBytes(const char* what, const zv::ByteArray& first, const zv::ByteArray& second) {
    if (first == second)
        return;
    std::size_t at = 0;
    while (at < first.size() && at < second.size() && first[at] == second[at])
        ++at;
    std::cerr << "round trip: " << what << " written again differs at byte " << at << " (" << first.size()
              << " and " << second.size() << " bytes)\n";
    std::abort();
}

inline void requireSameText(const char* what, const std::string& first, const std::string& second) {
    requireSameBytes(what, zv::ByteArray(first.begin(), first.end()), zv::ByteArray(second.begin(), second.end()));
}

// The round-trip check of a reader and writer pair: readAndWrite(bytes,
// again, written) reads the bytes (again: what the first write made) and
// writes what it read, false when the read fails. Whenever the input reads,
// what it wrote must read back and write the same bytes.
template <class ReadAndWrite>
void requireStableRoundTrip(const char* what, const zv::ByteArray& input, ReadAndWrite readAndWrite) {
    // Kept between runs: fresh arrays would grow by large steps each time.
    static zv::ByteArray first, second;
    first.clear();
    second.clear();
    if (!readAndWrite(input, false, first))
        return;
    if (!readAndWrite(first, true, second)) {
        std::cerr << "round trip: the written " << what << " does not read back\n";
        std::abort();
    }
    requireSameBytes(what, first, second);
}

// requireStableRoundTrip for a record the game reads with read(stream,
// record) and writes with write(stream, record).
template <class Record, class Read, class Write>
void requireRecordRoundTrip(const char* what, const zv::ByteArray& input, Read read, Write write) {
    requireStableRoundTrip(what, input, [&](const zv::ByteArray& bytes, bool, zv::ByteArray& out) {
        zv::MemReadStream in(&bytes);
        Record record;
        if (!read(in, record))
            return false;
        zv::MemWriteStream stream(&out);
        write(stream, record);
        return true;
    });
}

// Call once from LLVMFuzzerInitialize.
inline void setUpLogs() {
    if (std::getenv("CINDERVALE_FUZZ_LOG")) {
        zv::errorLog.addStream(&std::cerr);
        zv::warningLog.addStream(&std::cerr);
    }
}

// Call once from LLVMFuzzerInitialize of a harness that reads without a
// window: the logs, a GL driver that reports nothing (meshes and textures
// stay on the CPU) and the files served from memory, which it returns for
// the harness to fill.
inline MemoryFiles& setUpWithoutWindow() {
    setUpLogs();
    static tools::NoDriver driver;
    zv::setGLDriverInfo(&driver);
    static MemoryFiles files;
    zv::setStreamReadArchive(&files);
    return files;
}

} // namespace fuzz
