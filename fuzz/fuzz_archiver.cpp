// Level packages: the reader thread inflates every entry of a hostile
// package, then every entry is taken and read to its end.
#include "FuzzSupport.h"
#include "core/Archiver.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zv::ByteArray bytes = fuzz::bytesOf(data, size);
    zv::MemReadStream in(&bytes);
    in.setName("fuzz.cage");
    {
        zv::Archiver reader(&in);
        zv::ArchiveStream* entry = nullptr;
        while (reader.takeNext(nullptr, entry)) {
            std::uint8_t buffer[4096];
            while (entry->read(buffer, sizeof buffer) > 0) {
            }
            delete entry;
            entry = nullptr;
        }
    }
    // Random access: entries found by name once the whole package is read.
    zv::MemReadStream again(&bytes);
    zv::Archiver byName(&again);
    zv::ArchiveStream* entry = nullptr;
    if (byName.takeByName("base/level/intro.hab", entry))
        delete entry;
    return 0;
}
