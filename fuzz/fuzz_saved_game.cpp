// Whole saved games as the loader reads them: the header, then the level body
// in saved-game mode (records, the end marker, each object's saved state).
#include "FuzzSupport.h"
#include "world/Level.h"
#include "world/SavedGame.h"
#include "world/World.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zv::ByteArray bytes = fuzz::bytesOf(data, size);
    zv::MemReadStream in(&bytes);
    in.setName("fuzz.sav");
    zv::SavedGameHeader header;
    if (!header.read(in))
        return 0;
    zv::Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    level->load(in, false, nullptr);
    level = {};
    zv::unloadLevel(false);
    return 0;
}
