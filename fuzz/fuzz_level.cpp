// Level files and saved games: both are a level body read by Level::load (a
// saved game's body carries the saved-game flag and the objects' states).
#include "FuzzSupport.h"
#include "world/Level.h"
#include "world/LevelFile.h"
#include "world/World.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zv::ByteArray bytes = fuzz::bytesOf(data, size);
    zv::MemReadStream in(&bytes);
    zv::Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    level->load(in, false, nullptr);
    level = {};
    zv::unloadLevel(false);
    return 0;
}
