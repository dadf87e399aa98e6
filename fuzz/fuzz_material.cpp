// Material files: the text parsed into a material. No shader program is
// built and no texture uploaded: the harness has no GL.
#include "FuzzSupport.h"
#include "render/Material.h"
#include "render/Texture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zv::Texture::suspendUploads();
    zv::Material material;
    material.parse(fuzz::textOf(data, size), "fuzz.mat", false);
    return 0;
}
