// Material files: the text parsed into a material (no textures are bound).
#include "FuzzSupport.h"
#include "render/Material.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zv::Material material;
    material.parse(fuzz::textOf(data, size), "fuzz.mat");
    return 0;
}
