// What the body sees from each stance, and the stance to fire from.

#include "ai/ActionState.h"

#include "ai/AiBrain.h"
#include "ai/AttackHelpers.h"
#include "character/Player.h"
#include "core/Random.h"
#include "world/Object.h"

namespace zv {

bool ActionState::canSee(const Ref<Object>& character) const {
    if (!brain || character.isNull())
        return false;
    return brain->getVision().canSee(character, bodyEyePosition(*brain, bodyStance(*brain)));
}

// Works in three steps: the cover test and the distance decide whether prone is considered, each
// stance is then tested for sight of the target, and the lowest one that passes its odds wins.
std::int32_t ActionState::chooseFiringStance(const Ref<Object>& target) const {
    if (!brain || target.isNull())
        return -1;
    const std::int32_t current = bodyStance(*brain);
    const Vector4 at = target->getPosition();
    bool blocked = false;
    bool near = false;
    testCover(at, blocked, near);

    // Stands in for a brain without a profile, so the odds below come from AiConfig's defaults.
    const AiConfig fallback;
    const AiConfig& profile = brain->getConfig().isValid() ? *brain->getConfig() : fallback;
    float duckOdds = profile.AttackDuckOdds;
    const float proneOdds = profile.AttackProneOdds;
    bool prone = !near;
    // A wall on the line raises the crouch odds to 1 and rules prone out.
    if (blocked) {
        duckOdds = 1.0f;
        prone = false;
    }

    Vector4 d = at - getBodyPosition();
    d.w = 0.0f;
    const float d2 = d.lengthSquared();
    if (prone) {
        const Vector4 n = d.normalized();
        // Prone needs a target more than 37 units away (1369 is 37 squared) and not steeply above:
        // a direction with y of 0.4 or more is refused.
        prone = n.y < 0.4f && d2 > 1369.0f;
        Player* player = Player::current();
        const Ref<AiEntity>& agent = brain->getAgent();
        // A body hostile to the player lies down only while the player is within those same 37
        // units.
        if (prone && player && agent.isValid() && player->getAiEntity().isValid() &&
            agent->isEnemyTeam(player->getAiEntity()->getTeam())) {
            Vector4 toPlayer = player->getPosition() - getBodyPosition();
            toPlayer.w = 0.0f;
            prone = toPlayer.lengthSquared() < 1369.0f;
        }
    }

    const VisionSensor& vision = brain->getVision();
    auto visible = [&](std::int32_t stance) {
        return bodyCanTakeStance(*brain, stance) && vision.canSee(target, bodyEyePosition(*brain, stance));
    };
    const bool stand = visible(stanceStand);
    const bool crouch = visible(stanceCrouch);
    const bool lie = prone && visible(stanceProne);
    // A stance is taken without a draw when it is the only one that sees the target or is already
    // held. Otherwise the odds decide: with duck odds 0.3, a standing body that could crouch does
    // so about 3 times in 10.
    if (lie && ((!stand && !crouch) || current == stanceProne || globalRandom.nextFloat() < proneOdds))
        return stanceProne;
    if (crouch && ((!stand && !lie) || current == stanceCrouch || globalRandom.nextFloat() < duckOdds))
        return stanceCrouch;
    return stand ? stanceStand : -1;
}

} // namespace zv
