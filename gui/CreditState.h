#pragma once
// The credits state. Idles until the credits screen exists.

#include "states/IdleState.h"

namespace zv {

class CreditState : public IdleState {};

} // namespace zv
