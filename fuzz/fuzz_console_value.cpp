// Console variable values: the text typed after a variable name, for every
// value kind a variable can have.
#include "FuzzSupport.h"
#include <string_view>

#include "core/ConsoleVariable.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    float f = 0;
    double d = 0;
    int i = 0;
    unsigned u = 0;
    bool b = false;
    std::string s;
    zv::parseConsoleValue(text, f);
    zv::parseConsoleValue(text, d);
    zv::parseConsoleValue(text, i);
    zv::parseConsoleValue(text, u);
    zv::parseConsoleValue(text, b);
    zv::parseConsoleValue(text, s);
    return 0;
}
