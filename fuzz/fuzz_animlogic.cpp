// Animation logic files: the logic read, then every state entered and played
// for a while, as the characters do.
#include "FuzzSupport.h"
#include "anim/AnimLogic.h"
#include "anim/AnimMixer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("logic.alg", data, size);
    zv::AnimLogic::clearCache();
    zv::Ref<zv::AnimLogic> logic = zv::AnimLogic::load(path, nullptr);
    if (logic.isNull())
        return 0;
    for (std::size_t i = 0; i < logic->states.size() && i < 64; ++i) {
        logic->enterState(&logic->states[i], false);
        logic->update(0.1f);
        logic->leaveState(&logic->states[i]);
        logic->update(0.1f);
    }
    for (std::size_t i = 0; i < logic->states.size() && i < 64; ++i)
        logic->enterState(&logic->states[i], true);
    logic->describe();
    return 0;
}
