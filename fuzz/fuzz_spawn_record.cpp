// Spawn point level records (kind 29): the first input byte is the stream's
// data version. What was read is written back.
#include "FuzzSupport.h"
#include "world/SpawnObject.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::readRecordAndWriteBack(data, size,
                                 [](zv::MemReadStream& in) { return zv::SpawnObject::createFromLevel(in); });
    return 0;
}
