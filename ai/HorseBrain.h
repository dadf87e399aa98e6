#pragma once
// The brain of a mounted horse: a soldier brain whose attack charges
// through the target and wheels back for the next pass (ai/SpecialAttacks.h)
// and whose seek takes no notice of glances. A hit on the run never holds
// the horse for its wince.
//
//     zv::Ref<zv::AiBrain> brain = zv::createHorseBrain(horse);

#include "ai/SoldierBrain.h"

namespace zv {

class HorseBrain : public SoldierBrain {
public:
    explicit HorseBrain(AnimatedCharacter* owner);
    bool handleEvent(Ref<Event> event, std::uint32_t type) override;
    // The soldier's plain actions, the horse attack, a seek deaf to glances.
    virtual bool createActions();
};

// A horse brain for the character, active and guarding; null when its
// actions cannot be made. The body's agent stops avoiding its friends.
Ref<AiBrain> createHorseBrain(AnimatedCharacter* owner);

} // namespace zv
