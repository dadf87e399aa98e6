// A spawn point's part of a saved game: the object state and the names of
// the characters it made. What was read is resolved (no level: nothing is
// found) and written back.
#include "FuzzSupport.h"
#include "world/SpawnObject.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zv::ByteArray bytes(data, data + size);
    zv::MemReadStream in(&bytes);
    zv::Ref<zv::SpawnObject> spawn(new zv::SpawnObject);
    spawn->setHandle(spawn);
    if (spawn->readState(in)) {
        spawn->resolveReferences();
        zv::ByteArray written;
        zv::MemWriteStream out(&written);
        spawn->writeState(out);
    }
    spawn.deleteObject();
    return 0;
}
