/*
 * Keeps one file-local flag behind a getter and a setter.
 */
#include "core/PadOption.h"

#include <cstdint>

namespace zv {

namespace {
// Holds only 0 or 1.
std::int16_t gamepadOption = 0;
}

bool isGamepadEnabled() {
    return gamepadOption != 0;
}

void setGamepadEnabled(bool on) {
    gamepadOption = on ? 1 : 0;
}

} // namespace zv
