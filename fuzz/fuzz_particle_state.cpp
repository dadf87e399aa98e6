// The particle state record decal groups keep in level streams, read into a
// flat-sprite system and into a billboard system.
#include "FuzzSupport.h"
#include "effects/PSystem.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zv::ByteArray bytes(data, data + size);
    static const zv::Ref<zv::PSystem> flat = zv::PSystem::parse("Count 1 FlatSprite Material none", "flat.part", false);
    static const zv::Ref<zv::PSystem> billboards = zv::PSystem::parse("Count 1", "billboards.part", false);
    for (const zv::Ref<zv::PSystem>& prototype : {flat, billboards}) {
        zv::Ref<zv::PSystem> reader = prototype->clone();
        zv::MemReadStream in(&bytes);
        if (reader->read(in) && reader->Count > 0)
            (void)reader->flags[reader->Count - 1];
    }
    return 0;
}
