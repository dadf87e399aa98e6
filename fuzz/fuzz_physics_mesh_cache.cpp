// Triangle-mesh cache files (.pmsh) of a small box mesh.
#include "fuzz_cooked_cache.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::loadServedCache(".pmsh", data, size, [](zv::Mesh& mesh) {
        NxTriangleMeshShapeDesc desc;
        // In PhysX the descriptor only points at the mesh, so destroying desc frees nothing; the
        // mesh is released by hand, after meshData is tested for the dereference.
        if (zv::loadTriangleMesh(desc, mesh, fuzz::physicsSdk(), false) && desc.meshData)
            fuzz::physicsSdk().releaseTriangleMesh(*desc.meshData);
    });
    return 0;
}
