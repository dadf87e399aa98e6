// Sound filter files (the effect is not uploaded without a sound device).
#include "FuzzSupport.h"
#include "sound/SoundFilter.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("filter.sfx", data, size);
    zv::SoundFilter filter;
    filter.load(path);
    return 0;
}
