// The non-player character's own part of a saved game. What was read is
// written back and read again, and must come back the same.
#include "FuzzSupport.h"
#include "character/NPC.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::requireRecordRoundTrip<zv::NPCStateRecord>(
        "NPC saved state", zv::ByteArray(data, data + size),
        [](zv::MemReadStream& in, zv::NPCStateRecord& record) { return zv::readNPCStateRecord(in, record); },
        [](zv::MemWriteStream& out, const zv::NPCStateRecord& record) { zv::writeNPCStateRecord(out, record); });
    return 0;
}
