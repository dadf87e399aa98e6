// "-makegun": the weapon packages instant action imports, named by the
// weapon types' short names.

#include "gui/MenuState.h"

#include "weapon/WeaponType.h"
#include "world/Appendix.h"

namespace zv {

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
