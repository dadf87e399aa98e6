// The level-select hub's progress record of saved games: the completed
// missions and the previous level, as the player's saved state carries them.
#include "FuzzSupport.h"
#include "gui/MomMenu.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zv::ByteArray bytes = fuzz::bytesOf(data, size);
    zv::MemReadStream in(&bytes);
    in.setVersion(zv::momMenuSaveVersion);
    zv::MomMenu hub;
    hub.buildLevelTable();
    if (hub.readSaveState(in)) {
        // What was read writes back, and the table answers for it.
        zv::ByteArray again;
        zv::MemWriteStream out(&again);
        out.setVersion(zv::momMenuSaveVersion);
        (void)hub.writeSaveState(out);
        for (const zv::MomMenu::LevelInfo& level : hub.mLevels)
            (void)hub.isLevelAvailable(level.id);
    }
    return 0;
}
