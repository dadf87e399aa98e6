/*
 * Holds the one shared arms material in a function-local static and swaps it by uniform index.
 * Setting, getting and releasing go through the same reference, so a set replaces what later gets
 * return.
 */
#include "anim/ArmsMaterial.h"

#include <algorithm>

#include "render/Material.h"

namespace zv {

namespace {

// The position in this list is the uniform index, so reordering entries changes which uniform an
// index selects.
const char* const armsMaterialPaths[armsMaterialCount] = {
    "base/weapon/1stpersonarms/uniform/zuv_union.mat",
    "base/weapon/1stpersonarms/uniform/cw_union.mat",
    "base/weapon/1stpersonarms/uniform/cw_confederate.mat",
    "base/weapon/1stpersonarms/uniform/ww1_russian.mat",
    "base/weapon/1stpersonarms/uniform/ww1_german.mat",
    "base/weapon/1stpersonarms/uniform/ww2_pow.mat",
    "base/weapon/1stpersonarms/uniform/ww2_german.mat",
    "base/weapon/1stpersonarms/uniform/future.mat",
};

Ref<Material>& armsMaterial() {
    static Ref<Material> material;
    return material;
}

} // namespace

const char* armsMaterialPath(std::int32_t index) {
    // Clamping keeps the array access in range: -1 gives entry 0 and 9 gives entry 7.
    return armsMaterialPaths[std::clamp(index, 0, armsMaterialCount - 1)];
}

void setArmsMaterial(std::int16_t index) {
    armsMaterial() = loadMaterial(armsMaterialPath(index), true);
}

Ref<Material> getArmsMaterial() {
    return armsMaterial();
}

void releaseArmsMaterial() {
    armsMaterial().release();
}

} // namespace zv
