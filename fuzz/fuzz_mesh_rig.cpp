// Rig sidecars (".rig") laid over a one-chunk mesh.
#include "FuzzSupport.h"
#include "anim/Mesh.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string rig = fuzz::writeInput("mesh.rig", data, size);
    zv::Ref<zv::Mesh> mesh = zv::Mesh::createSingleChunk();
    mesh->chunk(0).name = "body";
    mesh->loadRig(rig.substr(0, rig.size() - 4) + ".msh");
    return 0;
}
