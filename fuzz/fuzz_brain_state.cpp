// A brain's record in a saved game: its event queue, its actions and their
// state, its mode and formation target.
#include "FuzzSupport.h"
#include "ai/AiBrain.h"
#include "world/Level.h"
#include "world/World.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    static zv::Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zv::ByteArray bytes = fuzz::bytesOf(data, size);
    zv::Ref<zv::AiBrain> brain = zv::AiBrain::create(nullptr);
    zv::MemReadStream in(&bytes);
    brain->readState(in);
    brain->resolveFormationTarget();
    zv::ByteArray again;
    zv::MemWriteStream out(&again);
    brain->writeState(out);
    (void)brain->drawDebugNames();
    brain->setActive(false);
    return 0;
}
