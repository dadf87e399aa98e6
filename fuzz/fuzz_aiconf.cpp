// AI profiles, opened by name as the character descriptions open them, with
// their includes.
#include "FuzzSupport.h"
#include "ai/AiConfig.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("input.aiconf", data, size);
    const zv::Ref<zv::AiConfig> profile = zv::openAiConfigFile(path, false);
    (void)zv::writeAiConfigText(*profile, "", nullptr);
    return 0;
}
