// Grass files: the text read as a field's settings. Fields that ask for few
// blades are also built (without a driver the patches stay in memory), so
// the derived bytes and the blade generation run on what was read.
#include "FuzzSupport.h"
#include "nature/Grass.h"
#include "render/GLCaps.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Images the file names are answered from memory: none exist.
    fuzz::setUpWithoutWindow();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zv::Ref<zv::Grass> grass = zv::Grass::fromText("fuzz.grass", fuzz::textOf(data, size));
    if (grass->bladesPerPatch() <= 200)
        grass->build(0.0f, 100.0f, 0.0f, 100.0f);
    return 0;
}
