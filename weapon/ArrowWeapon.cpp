#include "weapon/ArrowWeapon.h"

#include "weapon/Weapon.h"

namespace zv {

Ref<Weapon> makeArrowWeapon() {
    return {};
}

} // namespace zv
