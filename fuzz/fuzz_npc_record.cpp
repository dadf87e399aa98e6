// Non-player character level records: the first input byte is the stream's
// data version. What was read is written back and read again, and must
// come back the same.
#include "FuzzSupport.h"
#include "character/NPC.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const int version = data[0];
    const zv::ByteArray bytes(data + 1, data + size);
    zv::MemReadStream in(&bytes);
    zv::NPCLevelRecord record;
    if (!zv::readNPCLevelRecord(in, version, record))
        return 0;
    zv::ByteArray first;
    zv::MemWriteStream out(&first);
    zv::writeNPCLevelRecord(out, version, record);
    zv::MemReadStream again(&first);
    zv::NPCLevelRecord second;
    if (!zv::readNPCLevelRecord(again, version, second))
        std::abort();
    zv::ByteArray written;
    zv::MemWriteStream out2(&written);
    zv::writeNPCLevelRecord(out2, version, second);
    fuzz::requireSameBytes("NPC level record", first, written);
    // What the game would do with the name: only names under base/ pass.
    if (zv::isSafeGuyName(record.guyName) && record.guyName.compare(0, 5, "base/") != 0)
        std::abort();
    (void)zv::printableName(record.guyName);
    return 0;
}
