// "-makegun": the weapon packages instant action imports.

#include "gui/MenuState.h"

#include "world/Appendix.h"

namespace zv {

const char* const weaponTypeNames[34] = {
    "none",        "coltnavy", "springfield",  "morganjames",  "henry",          "luger",      "c96",
    "mp34",        "maxim",    "gewehr98",     "nagant",       "ar55",           "zepmaxim",   "bow",
    "stunmarbles", "grenade",  "ma22",         "shotgun",      "gewehr98k",      "fmg",        "m7",
    "railgun",     "handbomb", "amp60",        "ww1artillery", "trenchrocket",   "dngrsniper", "dngrpistol",
    "cannon",      "heavygun", "heavygrenade", "lavabombnear", "lavabombmedium", "lavabombfar"};

int weaponTypeOfName(const std::string& name) {
    const auto same = [](char a, char b) {
        if (a == '\\')
            a = '/';
        if (b == '\\')
            b = '/';
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        return a == b;
    };
    for (int type = 0; type < 34; ++type) {
        const std::string candidate = weaponTypeNames[type];
        if (candidate.size() != name.size())
            continue;
        bool equal = true;
        for (std::size_t i = 0; i < name.size() && equal; ++i)
            equal = same(name[i], candidate[i]);
        if (equal)
            return type;
    }
    return -1;
}

bool makeWeaponPackage(const std::string& name) {
    if (name.empty())
        return false;
    const int type = weaponTypeOfName(name);
    if (type < 0)
        return false;
    // The result is reported by the export itself; the run ends either way.
    exportAppendix("base/weapon/" + name + ".cage", Ref<CageAppendix>(new WeaponAppendix(type)));
    return true;
}

} // namespace zv
