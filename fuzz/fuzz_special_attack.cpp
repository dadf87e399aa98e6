// A soldier's or horse's saved brain record whose attack is one of the
// special profiles' (heavy, knife fighter, berserker, rider). The first
// byte picks the brain: 0 to 4 a soldier of that variant, 5 a horse.
#include "FuzzSupport.h"
#include "ai/HorseBrain.h"
#include "ai/SoldierBrain.h"
#include "world/Level.h"
#include "world/World.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    static zv::Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t pick = data[0] % 6;
    zv::Ref<zv::AiBrain> brain =
        pick == 5 ? zv::createHorseBrain(nullptr) : zv::createSoldierBrain(nullptr, pick);
    const zv::ByteArray bytes = fuzz::bytesOf(data + 1, size - 1);
    zv::MemReadStream in(&bytes);
    brain->readState(in);
    zv::ByteArray again;
    zv::MemWriteStream out(&again);
    brain->writeState(out);
    if (brain->getCurrentAction().isValid())
        (void)brain->getCurrentAction()->getDebugText();
    (void)brain->drawDebugNames();
    brain->setActive(false);
    return 0;
}
