// Level files and saved games: both are a level body read by Level::load (a
// saved game's body carries the saved-game flag and the objects' states).
//
// Every file the load opens comes from a small package in memory (a reading
// package answers every open): one room mesh, "rooms/hall.mesh" (a sample
// mesh without its rig), and a default material without shader blocks, so
// room records that name it load their mesh on the CPU, as without a GL
// driver; time portals get the same mesh as their sphere. Nothing else
// opens.
#include <fstream>
#include <iterator>

#include "FuzzSupport.h"
#include "render/GLCaps.h"
#include "world/Level.h"
#include "world/LevelFile.h"
#include "world/World.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MemoryFiles& files = fuzz::setUpWithoutWindow();
    std::ifstream sample(CINDERVALE_FUZZ_ROOM_MESH, std::ios::binary);
    files.files["rooms/hall.mesh"].assign(std::istreambuf_iterator<char>(sample),
                                          std::istreambuf_iterator<char>());
    files.files["base/texturelib/default_mtl.mat"] = "MadeOf Wood\n";
    // Time portals load their sphere: the room mesh stands in for it.
    files.files["base/prop/portal/portalsphere.mesh"] = files.files["rooms/hall.mesh"];
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zv::ByteArray bytes = fuzz::bytesOf(data, size);
    zv::MemReadStream in(&bytes);
    zv::Ref<zv::Level> level = zv::createLevel();
    zv::setCurrentLevel(level);
    level->load(in, false, nullptr);
    level = {};
    zv::unloadLevel(false);
    return 0;
}
