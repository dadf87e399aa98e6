#include "core/states/GameState.h"

#include "sound/SoundDevice.h"

namespace zv {

void GameState::unload() {
    IdleState::unload();
    shutdownSound();
}

} // namespace zv
