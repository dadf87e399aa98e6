// Post-effect settings files, read by name as the game and the console do.
#include "FuzzSupport.h"
#include "render/PostEffectSettings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("settings.post", data, size);
    zv::PostEffectSettings settings;
    if (settings.load(path)) {
        // What was read must write out and read back to the same numbers.
        const std::string text = settings.toText();
        zv::PostEffectSettings again;
        again.parse(text);
        if (again.toText() != text)
            __builtin_trap();
    }
    return 0;
}
