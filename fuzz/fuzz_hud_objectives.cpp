// The heads-up display's save block: the objectives, the current one, the
// visible flag and the title card's time, as a saved game carries them.
#include "FuzzSupport.h"
#include "gui/PlayerHUD.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zv::ByteArray bytes = fuzz::bytesOf(data, size);
    zv::MemReadStream in(&bytes);
    zv::PlayerHUD hud;
    if (hud.readSaveState(in)) {
        // What was read writes back.
        zv::ByteArray again;
        zv::MemWriteStream out(&again);
        (void)hud.writeSaveState(out);
    }
    // Whatever was read, cut or not, resolves without a level.
    hud.resolveObjectiveTargets();
    return 0;
}
