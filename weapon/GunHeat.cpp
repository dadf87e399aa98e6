/*
 * Adds a fixed heat per shot, decays it exponentially and scales it for display and sound. addShot
 * sets the overheated flag but nothing here clears it; the caller does so once hasCooled is true.
 */
#include "weapon/GunHeat.h"

#include <algorithm>
#include <cmath>

namespace zv {

bool GunHeat::addShot() {
    heat += rate;
    // True only for the shot that crosses the limit; later shots find the flag already set.
    if (heat < limit || overheated)
        return false;
    overheated = true;
    return true;
}

void GunHeat::cool(float dt) {
    // Written as a negation so that a NaN step is rejected along with zero and negative ones.
    if (!(dt > 0.0f))
        return;
    if (!(halfLife > 0.0f)) {
        heat = 0.0f;
        return;
    }
    // The constant is ln 2: at the default half-life, 3.2 seconds take a heat of 20 to 10.
    heat *= std::exp(dt * (-0.6931472f / halfLife));
}

float GunHeat::fraction() const {
    if (!(limit > 0.0f))
        return heat > 0.0f || overheated ? 1.0f : 0.0f;
    return std::clamp(heat / limit, 0.0f, 1.0f);
}

float GunHeat::sizzleVolume() const {
    if (!(limit > 0.0f))
        return overheated ? 1.0f : 0.0f;
    // With a limit of 20 the hiss starts at 7: a heat of 13.5 gives 6.5 / 13 = 0.5. There is no
    // upper clamp, so heat above the limit gives more than 1.
    return std::max((heat - coolFraction * limit) / ((1.0f - coolFraction) * limit), 0.0f);
}

} // namespace zv
