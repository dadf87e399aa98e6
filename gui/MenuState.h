#pragma once
// The front-end menu state. Idles until the menus exist.

#include "core/states/IdleState.h"

namespace zv {

class MenuState : public IdleState {};

} // namespace zv
