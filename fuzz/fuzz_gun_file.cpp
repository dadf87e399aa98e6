// Gun files, read by path as the weapons' description cache reads them, then
// merged with upgrade levels taken from the input's first bytes.
#include "FuzzSupport.h"
#include "weapon/WeaponDesc.h"
#include "world/UpgradeTable.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("input.gun", data, size);
    zv::WeaponDesc desc;
    desc.load(path);
    zv::UpgradeTable table;
    for (int upgrade = 0; upgrade < zv::WeaponDesc::upgradeCount; ++upgrade)
        table.set(desc.weaponClass, upgrade, size > std::size_t(upgrade) ? data[upgrade] % 5 : 0);
    desc.applyUpgrades(table);
    (void)desc.toText();
    return 0;
}
