// Console scripts ("run"): the file read as one text up to a zero byte and
// split into the lines the console would be given.
#include "FuzzSupport.h"

#include "core/Stream.h"
#include "states/EngineConsole.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("script.con", data, size);
    zv::FileReadStream in(path);
    if (!in.isOpen())
        return 0;
    const std::string text = zv::readString(in);
    std::size_t total = 0;
    for (const std::string& line : zv::splitScriptLines(text))
        total += line.size() + 1;
    // Every byte of the text is in a line or is the end of one.
    if (total < text.size())
        __builtin_trap();
    return 0;
}
