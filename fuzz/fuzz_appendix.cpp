// Appendix packages: the header entry, the weapon header and the content
// taken from the package by name: what the player weapon and the soldiers'
// item of the weapon type read, the gun file among it.
#include "FuzzSupport.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponDesc.h"
#include "world/Appendix.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("appendix.cage", data, size);
    zv::importAppendix(path);
    zv::clearAppendices();
    // Each input's weapon reads its gun file afresh.
    zv::clearWeaponDescCache();
    zv::clearWeaponIcons();
    return 0;
}
