#include "ai/HorseBrain.h"

#include "ai/SeekActions.h"
#include "ai/SpecialAttacks.h"
#include "character/AnimatedCharacter.h"

namespace zv {

HorseBrain::HorseBrain(AnimatedCharacter* owner) : SoldierBrain(owner) {
    waitsOnRunWince = false;
}

bool HorseBrain::handleEvent(Ref<Event> event, std::uint32_t type) {
    return SoldierBrain::handleEvent(std::move(event), type);
}

bool HorseBrain::createActions() {
    if (!SoldierBrain::createActions(soldierPlain))
        return false;
    Ref<ActionState> attack = HorseAttackAction::create(this);
    actions[attack->getKind()] = attack;
    if (auto* seek = dynamic_cast<SeekAction*>(actions[actionSeek].get()))
        seek->setReactsToGlances(false);
    return true;
}

Ref<AiBrain> createHorseBrain(AnimatedCharacter* owner) {
    Ref<HorseBrain> brain(new HorseBrain(owner));
    if (!brain->createActions())
        return {};
    brain->resolveFormationTarget();
    brain->setActive(true);
    if (brain->getAgent().isValid())
        brain->getAgent()->setAvoids(false);
    return Ref<AiBrain>(brain);
}

} // namespace zv
