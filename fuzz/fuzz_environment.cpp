// Environment (.env) texts: every key applied to an environment. The maps
// are not loaded (no GL, and no sky box is rearranged and written).
#include "FuzzSupport.h"
#include "render/Environment.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zv::Environment environment;
    environment.readKeys(fuzz::textOf(data, size), false);
    return 0;
}
