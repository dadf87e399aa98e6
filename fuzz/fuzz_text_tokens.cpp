// Token files with includes: the include directive expanded (the input may
// include itself and files beside it), then the text read word by word.
#include "FuzzSupport.h"
#include <sstream>

#include "core/TextTokens.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Two files that may include each other and themselves.
    const std::size_t half = size / 2;
    fuzz::writeInput("b.txt", data + half, size - half);
    const std::string path = fuzz::writeInput("a.txt", data, half);
    std::string text = "#include " + path + "\n" + fuzz::textOf(data, size);
    zv::IncludePreprocessor(text, "#include");
    std::istringstream in(text);
    std::string word;
    while (zv::readToken(in, word))
        zv::toInt(word);
    return 0;
}
