// Mesh files (no GL buffers are built).
#include "FuzzSupport.h"
#include "anim/Mesh.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zv::ByteArray bytes = fuzz::bytesOf(data, size);
    zv::MemReadStream in(&bytes);
    in.setName("fuzz.msh");
    zv::Ref<zv::Mesh> mesh = zv::Mesh::read(in, false);
    if (mesh.isNull())
        return 0;
    // Kept between runs: a fresh array would grow by a large step each time.
    static zv::ByteArray out;
    out.clear();
    zv::MemWriteStream writer(&out);
    mesh->write(writer);
    return 0;
}
