/*
 * Drives a body away from danger by choosing a far point, running to it and choosing again until a
 * clock ends the run. begin() sets a backward direction and hands over to pickRetreatPoint(),
 * which update() calls again whenever the run stalls or arrives. The direction is kept between
 * picks, so a pick that finds neither threat nor enemies carries on the same way. One timer,
 * started in begin(), serves both the time limit and the expiry.
 */
#include "ai/RetreatAction.h"

#include "ai/AiBrain.h"
#include "ai/AiEntity.h"
#include "ai/ObjectFinder.h"
#include "character/AnimatedCharacter.h"
#include "character/Character.h"
#include "character/DamageInfo.h"
#include "world/Object.h"

namespace zv {

namespace {

// The enemies fled from lie within this; the destination lies this many
// direction lengths away.
constexpr float enemyRange = 100.0f;
constexpr float fleeScale = 100.0f;
// Within this of the destination (squared, flat) a new point is picked.
constexpr float arrivedSquared = 100.0f;
constexpr std::uint32_t expiredDamageType = 8;
constexpr float expiredDamage = 1000.0f;
constexpr std::int32_t proneStance = 2;

} // namespace

void RetreatAction::init(const ActionInit& init) {
    const RetreatInit r = recordOf<RetreatInit>(init);
    timeLimit = r.timeLimit;
    expiry = r.expiry;
    retry = r.retry;
    threat = r.target;
}

void RetreatAction::pickRetreatPoint() {
    const Vector4 body = getBodyPosition();
    if (threat.isValid()) {
        // Not normalised: a farther threat sends the body farther.
        direction = body - threat->getPosition();
    } else if (Object* self = brain->getNpc() ? static_cast<Object*>(brain->getNpc())
                                               : brain->getTeamSensor().getFilter().center) {
        ObjectFinder finder;
        ObjectFilter& filter = finder.getFilter();
        filter.center = self;
        filter.range = enemyRange;
        filter.charactersOnly = 1;
        filter.kindMask = (1ull << npcKind) | (1ull << playerKind);
        filter.enemiesOnly = 1;
        filter.collectAll = 1;
        finder.update(true, nullptr);
        const Array<Ref<Object>>& found = finder.getResults().list;
        if (!found.empty()) {
            Vector4 sum(0.0f, 0.0f, 0.0f, 0.0f);
            // Each vector is added at full length, so a farther enemy weighs more. Enemies 10
            // units along +x and 30 along +z sum to (-10, 0, -30), normalised to about (-0.32, 0,
            // -0.95).
            for (std::size_t i = 0; i < found.size(); ++i)
                if (found[i].isValid())
                    sum = sum + (body - found[i]->getPosition());
            sum.y = 0.0f;
            sum.normalize();
            direction = sum;
        }
    }
    destination = Vector4(body.x + fleeScale * direction.x, body.y + fleeScale * direction.y,
                          body.z + fleeScale * direction.z, body.w + direction.w);
    brain->setGait(gaitRun);
    if (const Ref<AiEntity>& agent = brain->getAgent(); agent.isValid())
        agent->seekPoint(destination, 0, 0.5f);
}

void RetreatAction::begin() {
    if (brain->getNpc() && brain->getNpc()->getStance() == proneStance)
        brain->setStance(0);
    // Straight backwards unless something better turns up.
    Matrix4 frame;
    if (brain->getAgent().isValid())
        frame = brain->getAgent()->getTransform();
    else if (brain->getNpc())
        frame = brain->getNpc()->getTransform();
    // Elements 8 and 10 are the x and z of the facing, negated and kept flat: a body facing (0, 0,
    // 1) gets (0, 0, -1).
    direction = Vector4(-frame.M[8], 0.0f, -frame.M[10], 0.0f);
    direction.normalize();
    // The direction must be set before this call, which leaves it alone when it finds nothing to
    // flee from.
    pickRetreatPoint();
    brain->setPendingBark(barkRetreat);
    runTimer.start();
    brain->setMoveStyle(movePanic);
}

void RetreatAction::update() {
    const float elapsed = runTimer.elapsed();
    const Ref<AiEntity>& agent = brain->getAgent();
    // Tested before the expiry, so the kill below needs an expiry shorter than the limit: with
    // limit 3 and expiry 5 the action finishes and the body lives.
    if (elapsed > timeLimit) {
        // Done: what follows belongs to the action the brain goes back to.
        brain->finishAction();
        return;
    }
    if (elapsed > expiry) {
        if (AnimatedCharacter* body = brain->getNpc()) {
            DamageInfo kill;
            kill.type = expiredDamageType;
            kill.amount = expiredDamage;
            kill.sourcePosition = getBodyPosition();
            body->onKilled(kill);
        }
        // A dead body runs nowhere.
        return;
    }
    // A stopped or missing agent counts as arrival, and the next leg starts from wherever the body
    // now is.
    if (flatDistanceSquared(destination) < arrivedSquared || agent.isNull() || !agent->isMoving()) {
        pickRetreatPoint();
    }
    if (agent.isValid() && agent->hasSeekFailed()) {
        if (retry) {
            brain->seekTo(destination, 1, 0.5f);
            brain->setGait(gaitRun);
        } else {
            brain->finishAction();
        }
    }
}

void RetreatAction::end() {
    brain->stopMoving();
    brain->setMoveStyle(moveCombat);
}

} // namespace zv
