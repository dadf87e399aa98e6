// Decal files (".dcl"): the text read as a decal loads it, keywords applied,
// unreadable values and refused paths included. The materials the seeds
// name are served from memory.
#include "FuzzSupport.h"
#include "effects/ProjectionDecalObject.h"
#include "tools/content/DecalFiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MemoryFiles& files = fuzz::setUpWithoutWindow();
    for (const auto& [path, text] : content::decalFileTexts())
        if (path.ends_with(".mat"))
            files.files[path] = "MadeOf Silent\n";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::MemoryFiles& files = fuzz::setUpWithoutWindow();
    files.files["base/decals/fuzz.dcl"] = std::string(reinterpret_cast<const char*>(data), size);
    zv::clearDecalCaches();
    zv::ProjectionDecalObject decal;
    decal.load("base/decals/fuzz.dcl");
    (void)decal.getMaterialPath().size();
    return 0;
}
