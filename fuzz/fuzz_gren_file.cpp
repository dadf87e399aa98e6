// Explosive description (".gren") files, read by path as the description
// cache reads them (includes expanded), then read again into the same
// description as "guns.reload" does.
#include "FuzzSupport.h"
#include "weapon/GrenadeDesc.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("input.gren", data, size);
    zv::Ref<zv::GrenadeDesc> desc = zv::grenadeDescCache.get(path, true);
    zv::grenadeDescCache.reloadAll();
    zv::grenadeDescCache.clear();
    return 0;
}
