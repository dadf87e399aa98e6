// Saved-game headers: what the loader reads to tell a saved game from a level
// and to find the level it belongs to.
#include "FuzzSupport.h"
#include "world/SavedGame.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zv::ByteArray bytes = fuzz::bytesOf(data, size);
    zv::MemReadStream in(&bytes);
    in.setName("fuzz.sav");
    zv::SavedGameHeader header;
    header.read(in);
    return 0;
}
