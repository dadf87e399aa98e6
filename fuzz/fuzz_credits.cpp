// The credits file: lines of headings, pictures and text, and the picture
// paths the credits would load (only files under base/ are looked at).
#include "FuzzSupport.h"

#include "gui/CreditState.h"
#include "gui/MenuPicture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const zv::CreditEntry& line : zv::parseCreditsText(fuzz::textOf(data, size)))
        if (!line.picture.empty())
            zv::isContentPath(line.picture);
    return 0;
}
