#pragma once
// The game state: runs a loaded level frame by frame. Idles until the world
// exists.

#include "core/IdleState.h"

namespace zv {

class GameState : public IdleState {};

} // namespace zv
