// Character description files, read by name as the game reads them.
#include "FuzzSupport.h"
#include "character/GuyDesc.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("input.guy", data, size);
    zv::GuyDesc desc;
    if (desc.load(path)) {
        for (const auto& item : desc.items)
            (void)item->localTransform.M[12];
    }
    return 0;
}
