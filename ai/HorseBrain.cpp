#include "ai/HorseBrain.h"

#include "ai/AiBrain.h"
#include "world/Object.h"

namespace zv {

// The plain guarding brain until the rider's own arrives.
Ref<AiBrain> createHorseBrain(AnimatedCharacter* owner) {
    return AiBrain::create(owner);
}

} // namespace zv
