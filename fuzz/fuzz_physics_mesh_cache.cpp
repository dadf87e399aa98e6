// Triangle-mesh cache files (.pmsh): the input is served as the cache file of a small
// box mesh; a cache the reader refuses is cooked again, as in the game.
#include "FuzzSupport.h"
#include "anim/Mesh.h"
#include "physics/MeshCooking.h"

namespace {

NxPhysicsSDK& sdk() {
    static NxPhysicsSDK* made = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr);
    return *made;
}

// Its cache name lies in the scratch folder, so a fresh cook writes there.
zv::Ref<zv::Mesh> boxMesh() {
    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    mesh->setName((fuzz::scratchFolder() / "box.mesh").string());
    zv::MeshChunk& chunk = mesh->chunk(0);
    chunk.vertexCount = 8;
    chunk.positions = new float[24];
    for (int i = 0; i < 8; ++i) {
        chunk.positions[3 * i] = (i & 1) ? 1.0f : -1.0f;
        chunk.positions[3 * i + 1] = (i & 2) ? 1.0f : -1.0f;
        chunk.positions[3 * i + 2] = (i & 4) ? 1.0f : -1.0f;
    }
    const std::uint32_t faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                     2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    chunk.indexCount = 36;
    chunk.indices = new std::uint32_t[36];
    std::copy(faces, faces + 36, chunk.indices);
    return mesh;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static zv::Ref<zv::Mesh> mesh = boxMesh();
    static fuzz::MemoryFiles files;
    files.files.clear();
    files.files[(fuzz::scratchFolder() / "box.pmsh").string()] = fuzz::textOf(data, size);
    zv::setStreamReadArchive(&files);
    NxTriangleMeshShapeDesc desc;
    if (zv::loadTriangleMesh(desc, *mesh, sdk(), false) && desc.meshData)
        sdk().releaseTriangleMesh(*desc.meshData);
    zv::setStreamReadArchive(nullptr);
    return 0;
}
