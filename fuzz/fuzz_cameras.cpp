// Camera state files ("cameras.cam"): the character camera's state, then the
// orbit camera's, read into a new level's cameras.
#include "FuzzSupport.h"
#include "world/Camera.h"
#include "world/Level.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zv::ByteArray bytes = fuzz::bytesOf(data, size);
    zv::MemReadStream in(&bytes);
    in.setName("cameras.cam");
    zv::Ref<zv::Level> level = zv::createLevel();
    level->characterCamera->readState(in);
    level->orbitCamera->readState(in);
    return 0;
}
