// Stand-ins for the glance reaction and the brain's body calls, until the
// look actions and the brain's body operations bring their own.

#include <limits>

#include "ai/ActionState.h"
#include "ai/AiBrain.h"
#include "ai/AiEntity.h"
#include "ai/LookActions.h"
#include "ai/PathFinder.h"
#include "core/Random.h"
#include "world/Level.h"

namespace zv {

// Returns true when the agent runs off to a new place and false when it turns to look at the
// glance instead.
bool ActionState::reactToGlance(bool alwaysFlinch, bool push, float rangeBoost) {
    const Vector4 glance = brain->takeGlance();
    // Without alwaysFlinch the animation plays in about 40 of 100 cases.
    if (alwaysFlinch || globalRandom.nextFloat() < 0.4f)
        brain->playActionAnimation(9);
    brain->setMoveStyle(moveCombat);
    brain->setStance(1);
    brain->getVision().setRangeBoost(rangeBoost, 15.0f);
    const float range = brain->getVision().getVisibleDistance();
    // A glance at or beyond the visible distance makes the agent move, except in strategy mode,
    // which always looks.
    if (distanceSquared(glance) >= range * range && brain->getMode() != brainStrategy) {
        const Vector4 body = getBodyPosition();
        Vector4 cover;
        Level* level = currentLevelPointer();
        PathFinder* grid = level ? level->pathFinder.get() : nullptr;
        // Infinity switches off the outer distance limit. Team 0 makes danger from whichever team
        // count, while trauma matches nothing.
        if (!grid || !grid->findCoverPoint(cover, body, glance, body, 40.0f, false, 15.0f,
                                           std::numeric_limits<float>::infinity(), 0, false, true)) {
            // Without a level, grid or cover point the agent still moves, to a random point within
            // 40 of its body at the same height.
            float x = 0.0f, z = 0.0f;
            Random::pointInDisc(40.0f, x, z);
            cover = Vector4(body.x + x, body.y, body.z + z, body.w);
        }
        brain->seekTo(cover, 0, 0.5f);
        brain->setGait(gaitRun);
        return true;
    }
    const LookInit look(Ref<Object>(), glance, 1, 5.0f, unlimitedTime);
    if (push)
        brain->pushAction(actionLook, look);
    else
        brain->startAction(actionLook, look);
    return false;
}

void AiBrain::setStance(int stance) {
    (void)stance;
}

void AiBrain::setFireTarget(const Ref<Object>& target) {
    fireTarget = target;
}

} // namespace zv
