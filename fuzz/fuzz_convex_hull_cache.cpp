// Convex hull cache files (.hull) of a small box mesh.
#include "fuzz_cooked_cache.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::loadServedCache(".hull", data, size, [](zv::Mesh& mesh) {
        NxConvexShapeDesc desc;
        if (zv::loadConvexMesh(desc, mesh, fuzz::physicsSdk()) && desc.meshData)
            fuzz::physicsSdk().releaseConvexMesh(*desc.meshData);
    });
    return 0;
}
