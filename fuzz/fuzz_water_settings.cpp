// Water settings files: the text read into a new surface, which is then
// updated once so that what was read animates.
#include "FuzzSupport.h"
#include "nature/WaterSurface.h"
#include "render/GLCaps.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpWithoutWindow();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zv::Ref<zv::WaterSurface> surface = zv::loadWaterSettingsText("fuzz.water", fuzz::textOf(data, size));
    surface->update(0.25f);
    return 0;
}
