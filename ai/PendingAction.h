#pragma once
// The factory helper every action kind shares, and the base of the kinds
// whose behaviour is still to come.

#include "ai/ActionState.h"

namespace zv {

// Makes an action of the class for a brain, as every factory does.
template <class Action> Ref<ActionState> makeAction(AiBrain* brain) {
    Ref<ActionState> action(new Action);
    action->brain = brain;
    return action;
}

// An action whose behaviour is still to come: done at its first update.
class PendingAction : public ActionState {
public:
    void update() override;
};

} // namespace zv
