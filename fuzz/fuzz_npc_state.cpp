// The non-player character's own part of a saved game. What was read is
// written back and read again, and must come back the same.
#include "FuzzSupport.h"
#include "character/NPC.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zv::ByteArray bytes(data, data + size);
    zv::MemReadStream in(&bytes);
    zv::NPCStateRecord record;
    if (!zv::readNPCStateRecord(in, record))
        return 0;
    zv::ByteArray first;
    zv::MemWriteStream out(&first);
    zv::writeNPCStateRecord(out, record);
    zv::MemReadStream again(&first);
    zv::NPCStateRecord second;
    if (!zv::readNPCStateRecord(again, second))
        std::abort();
    zv::ByteArray written;
    zv::MemWriteStream out2(&written);
    zv::writeNPCStateRecord(out2, second);
    fuzz::requireSameBytes("NPC saved state", first, written);
    return 0;
}
