// Appendix packages: the header entry, the weapon header and the content
// taken from the package by name. The weapon's content is one file,
// "base/weapon/seed/gun.txt", that must open and read.
#include "FuzzSupport.h"
#include "world/Appendix.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    zv::WeaponAppendix::contentLoader = [](int) {
        zv::FileReadStream in("base/weapon/seed/gun.txt");
        std::string text;
        return in.isOpen() && zv::readStringInto(in, text);
    };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("appendix.cage", data, size);
    zv::importAppendix(path);
    zv::clearAppendices();
    return 0;
}
