// Skeleton files.
#include "FuzzSupport.h"
#include "anim/Skeleton.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zv::ByteArray bytes = fuzz::bytesOf(data, size);
    zv::MemReadStream in(&bytes);
    std::string fault;
    // The result and the fault text are both dropped: input the reader rejects is an ordinary
    // outcome, not a failed run.
    zv::Skeleton::read(in, &fault);
    return 0;
}
