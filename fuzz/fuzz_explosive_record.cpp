// The record a saved game keeps of an explosive in flight, after its object
// head. What was read is written back and read again, and must come back
// the same.
#include "FuzzSupport.h"
#include "weapon/ExplosiveObject.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::requireRecordRoundTrip<zv::ExplosiveRecord>(
        "explosive record", zv::ByteArray(data, data + size),
        [](zv::MemReadStream& in, zv::ExplosiveRecord& record) { return zv::readExplosiveRecord(in, record); },
        [](zv::MemWriteStream& out, const zv::ExplosiveRecord& record) { zv::writeExplosiveRecord(out, record); });
    return 0;
}
