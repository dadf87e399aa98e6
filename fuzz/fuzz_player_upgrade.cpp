// The player's character upgrade files, read through the upgrade text cache
// into a description as an upgrade is applied.
#include "FuzzSupport.h"
#include "character/CharacterDesc.h"
#include "character/PlayerUpgrades.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("player1.guy", data, size);
    zv::clearPlayerUpgradeTexts();
    zv::CharacterDesc description;
    zv::readPlayerUpgrade(zv::getPlayerUpgradeText(path), path, description);
    (void)description.maxHealth;
    return 0;
}
