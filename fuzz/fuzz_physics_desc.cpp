// Physics description records, at every stored version the reader gates on
// (the first input byte is the version).
#include "FuzzSupport.h"
#include "physics/PhysicsNodeDesc.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const zv::ByteArray bytes(data + 1, data + size);
    zv::MemReadStream in(&bytes);
    in.setVersion(data[0]);
    zv::PhysicsNodeDesc desc;
    if (desc.read(in)) {
        desc.checkMass();
        // Kept between runs: a fresh array would grow by a large step each time.
        static zv::ByteArray out;
        out.clear();
        zv::MemWriteStream writer(&out);
        desc.write(writer);
    }
    return 0;
}
