// Prints a gun file as a weapon sees it with chosen upgrade levels owned:
//
//     gun_dump <file.gun> [<upgrade>=<level> ...]
//
// Upgrades are firerate, reload, clipsize, accuracy and melee, levels 1 to
// 3 (0: not owned). The output is the weapon class and then every key the
// merged set gives, one "key<tab>values" line each, in key order; the
// reader's warnings and errors go to standard error. Exit code 1 for bad
// arguments or a file that does not load.

#include <cstdio>
#include <iostream>
#include <string>

#include "core/LogChannel.h"
#include "weapon/WeaponDesc.h"
#include "world/UpgradeTable.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gun_dump <file.gun> [<upgrade>=<level> ...]\n");
        return 1;
    }
    zv::errorLog.addStream(&std::cerr);
    zv::warningLog.addStream(&std::cerr);
    zv::WeaponDesc desc;
    const bool loaded = desc.load(argv[1]);
    zv::UpgradeTable table;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        const std::size_t equals = argument.find('=');
        const int upgrade = zv::findWeaponUpgrade(argument.substr(0, equals));
        const std::string level = equals == std::string::npos ? "" : argument.substr(equals + 1);
        if (upgrade < 0 || level.size() != 1 || level[0] < '0' || level[0] > '3') {
            std::fprintf(stderr, "gun_dump: %s is not <upgrade>=<level 0 to 3>\n", argv[i]);
            return 1;
        }
        table.set(desc.weaponClass, upgrade, level[0] - '0');
    }
    desc.applyUpgrades(table);
    std::cout << "class " << zv::getWeaponClassName(desc.weaponClass) << "\n" << zv::givenKeysText(desc.merged);
    zv::errorLog.removeStream(&std::cerr);
    zv::warningLog.removeStream(&std::cerr);
    return loaded ? 0 : 1;
}
