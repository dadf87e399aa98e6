// Rig sidecars (".rig") laid over a one-chunk mesh. The rig is the only file
// there is: the materials it names do not open (loading one would build
// shader programs, which needs GL).
#include "FuzzSupport.h"
#include "anim/Mesh.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFiles files;
    files.files["mesh.rig"] = fuzz::textOf(data, size);
    zv::setStreamReadArchive(&files);
    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    mesh->chunk(0).name = "body";
    mesh->loadRig("mesh.msh");
    zv::setStreamReadArchive(nullptr);
    return 0;
}
