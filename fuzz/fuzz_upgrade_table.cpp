// The upgrade table as the player's state streams it.
#include "FuzzSupport.h"
#include "world/UpgradeTable.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zv::ByteArray bytes = fuzz::bytesOf(data, size);
    zv::MemReadStream in(&bytes);
    zv::UpgradeTable table;
    if (table.read(in))
        (void)table.get(0, 5);
    return 0;
}
