#pragma once
// The brain of mounted riders.

#include "core/Ref.h"

namespace zv {

class AiBrain;
class AnimatedCharacter;

// A thinking brain for the rider, in the brain list; null when its actions
// cannot be made.
Ref<AiBrain> createHorseBrain(AnimatedCharacter* owner);

} // namespace zv
