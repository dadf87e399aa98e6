// Voice files (".voice"): the grammar, "#only" sections and important
// blocks, then a few picks from every group.
#include "FuzzSupport.h"
#include "sound/Voice.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    zv::setVoiceLevel("base/level/depot");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zv::VoiceSet set;
    set.parseText(fuzz::textOf(data, size), "fuzz.voice");
    for (auto& entry : set.groups)
        for (int i = 0; i < 3; ++i)
            entry.second->pickLine(zv::Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    return 0;
}
