// The character impostor cache: a library's two compressed sheets read back
// for a 256 x 256 layout. The first byte picks the sheet the rest of the
// input replaces (0 colour, else normals); the other is a sound record.
#include "FuzzSupport.h"
#include "fuzz_impostor_cache.h"
#include "render/ImageResource.h"
#include "render/TextureCache.h"
#include "scene/ImpostorLibrary.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool colour = data[0] == 0;
    const zv::ByteArray sound = fuzz::impostorSheetRecord(!colour);
    const std::string base = (fuzz::scratchFolder() / "fuzz_impostor").string();
    if (colour) {
        fuzz::writeInput("fuzz_impostor.tgac", data + 1, size - 1);
        fuzz::writeInput("fuzz_impostor_normals.tgac", sound.data(), sound.size());
    } else {
        fuzz::writeInput("fuzz_impostor.tgac", sound.data(), sound.size());
        fuzz::writeInput("fuzz_impostor_normals.tgac", data + 1, size - 1);
    }
    zv::ImpostorLibrary library;
    zv::loadImpostorCache(library, base, 256, 256);
    zv::clearTextureCache();
    zv::imageManager.clear();
    return 0;
}
