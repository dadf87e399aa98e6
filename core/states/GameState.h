#pragma once
// The game state: runs a loaded level frame by frame. Idles until the world
// exists; its unload already closes the sound device, as the world's will.

#include "core/states/IdleState.h"

namespace zv {

class GameState : public IdleState {
public:
    void unload() override;
};

} // namespace zv
