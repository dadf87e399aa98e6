#include "ai/SoldierBrain.h"

#include "ai/AiBrain.h"
#include "world/Object.h"

namespace zv {

// The plain guarding brain until the soldier's own arrives.
Ref<AiBrain> createSoldierBrain(AnimatedCharacter* owner) {
    return AiBrain::create(owner);
}

} // namespace zv
