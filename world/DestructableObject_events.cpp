#include "character/DamageInfo.h"
#include "core/Random.h"
#include "world/CharacterEvents.h"
#include "world/Event.h"

namespace zv {

bool damageOfEvent(Event& event, DamageInfo& damage) {
    auto* hit = dynamic_cast<CharacterDamageEvent*>(&event);
    if (!hit)
        return false;
    // The event's own kind travels with it: a level's charge is a blast and
    // a struck blow a blow, and they count as the game's own blasts and blows
    // do (those carry the first flag); a shot's kind still does not.
    damage.type = static_cast<std::uint32_t>(hit->damageType);
    damage.alternateKill = hit->damageType == damageExplosive || hit->damageType == damageMelee ? 1 : 0;
    damage.amount = hit->damageRate;
    if (hit->rateSpread > 0.0f)
        damage.amount += globalRandom.range(-hit->rateSpread, hit->rateSpread);
    return true;
}

} // namespace zv
