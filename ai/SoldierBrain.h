#pragma once
// The brain of soldiers, berserkers, knife fighters, civilians and heavies.

#include "core/Ref.h"

namespace zv {

class AiBrain;
class AnimatedCharacter;

// A thinking brain for the character, in the brain list; null when its
// actions cannot be made.
Ref<AiBrain> createSoldierBrain(AnimatedCharacter* owner);

} // namespace zv
