#include "world/CharacterEvents.h"
#include "world/Event.h"

namespace zv {

float characterDamageRate(Event& event) {
    auto* hit = dynamic_cast<CharacterDamageEvent*>(&event);
    return hit ? hit->damageRate : 0.0f;
}

} // namespace zv
