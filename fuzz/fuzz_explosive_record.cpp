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
    const zv::ByteArray bytes(data, data + size);
    zv::MemReadStream in(&bytes);
    zv::ExplosiveRecord record;
    if (!zv::readExplosiveRecord(in, record))
        return 0;
    zv::ByteArray first;
    zv::MemWriteStream out(&first);
    zv::writeExplosiveRecord(out, record);
    zv::MemReadStream again(&first);
    zv::ExplosiveRecord second;
    if (!zv::readExplosiveRecord(again, second))
        std::abort();
    zv::ByteArray written;
    zv::MemWriteStream out2(&written);
    zv::writeExplosiveRecord(out2, second);
    fuzz::requireSameBytes("explosive record", first, written);
    return 0;
}
