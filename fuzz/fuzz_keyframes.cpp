// Key-frame animation files, and an animator playing what was read.
#include "FuzzSupport.h"
#include "anim/KeyFrameAnimator.h"
#include "anim/KeyFrameResource.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zv::ByteArray bytes = fuzz::bytesOf(data, size);
    zv::MemReadStream in(&bytes);
    std::string fault;
    zv::Ref<zv::KeyFrameResource> resource = zv::KeyFrameResource::read(in, &fault);
    // A null result ends the run here, because the animator below is built on the resource.
    if (resource.isNull())
        return 0;
    zv::KeyFrameAnimator animator(resource);
    // One animator takes all four updates, so each starts from the state the last one left; the
    // 0.4 steps sum to 1.6.
    for (int i = 0; i < 4; ++i)
        animator.update(0.4f, nullptr, 1.0f);
    return 0;
}
