/*
 * Picks what a fighting NPC does next. Each update checks the time limit and the target, measures
 * the distance, scores the desires, takes the highest and, if the pick has changed, carries it
 * out. Melee, reload, grenade, turret and fire are handed to other actions through the brain,
 * while hiding and advancing send the agent running and are watched from here by movingTo and
 * checkArrival. The scorers read the target distances that update stores, so they must run after
 * it has measured them. The timers they share keep the NPC from repeating a move too soon.
 */
#include "ai/AttackAction.h"

#include <cmath>
#include <limits>
#include <sstream>

#include "ai/AiBrain.h"
#include "ai/AttackHelpers.h"
#include "ai/PathFinder.h"
#include "character/AnimatedCharacter.h"
#include "core/ConsoleVariable.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "world/Level.h"
#include "world/Object.h"

namespace zv {

AttackSettings attackSettings;

void bindAttackVariables() {
    // The static initialiser runs once per program, so the constructor may call this for every
    // action without binding the names again.
    static const bool bound = [] {
        bindConsoleVariable("ai.test.defend", &attackSettings.testDefend);
        bindConsoleVariable("ai.test.advance", &attackSettings.testAdvance);
        bindConsoleVariable("ai.test.bravery", &attackSettings.testBravery);
        bindConsoleVariable("ai.ff", &attackSettings.flankFactor);
        return true;
    }();
    (void)bound;
}

std::int16_t pickDesire(const float (&scores)[attackDesireCount]) {
    std::int16_t held = 0;
    // Only a strictly higher score takes over, so a tie goes to the lower index: 0, 1, 1 followed
    // by zeros gives 1. If all are 0 the result is index 0, which is why update tests the winning
    // score as well.
    for (std::int16_t i = 1; i < attackDesireCount; ++i)
        if (scores[i] > scores[held])
            held = i;
    return held;
}

namespace {

void setChatter(AiBrain& brain, std::int16_t state) {
    if (AnimatedCharacter* body = brain.getNpc())
        body->voice.setChatter(state);
}

// Cleared as a group when the NPC stops aiming, although this action itself sets only
// actionFlagAiming.
constexpr std::uint16_t aimFlags = actionFlagAiming | actionFlagAimLeft | actionFlagAimRight;

} // namespace

AttackAction::AttackAction() {
    bindAttackVariables();
}

// ---- life ----

void AttackAction::init(const ActionInit& init) {
    settings = recordOf<AttackInit>(init);
    target = settings.target;
    // The time limit counts from here, not from begin.
    attackTimer.start();
    if (brain)
        brain->setPendingBark(barkSighting);
}

void AttackAction::begin() {
    targetDistanceSq = 0.0f;
    // With no earlier choice, the first pick counts as a change and is carried out.
    choice = previousChoice = desireNone;
    if (!brain)
        return;
    brain->setMoveStyle(moveCombat);
    setChatter(*brain, fightingChatter);
}

void AttackAction::end() {
    if (brain && brain->getAgent().isValid())
        brain->getAgent()->setThreat({});
}

// Does what end does and also drops the aim and the fighting chatter.
void AttackAction::stop() {
    end();
    if (!brain)
        return;
    brain->clearActionFlags(aimFlags);
    setChatter(*brain, noChatter);
}

// ---- terms ----

bool AttackAction::isDefensive() const {
    // The terms and scorers use brain unchecked; update returns first when it is null.
    return attackSettings.testDefend || brain->getMode() == brainDefensive;
}

bool AttackAction::isAggressive() const {
    return attackSettings.testAdvance || brain->getMode() == brainAggressive;
}

float AttackAction::attackDistance() const {
    const float d = profileOf(*brain).AttackDistance;
    // A defensive NPC opens fire from twice as far: a profile distance of 50 becomes 100.
    return isDefensive() ? 2.0f * d : d;
}

bool AttackAction::movingTo(std::int16_t desire) const {
    // During scoring, choice still holds the previous step's pick, so this tells whether an
    // earlier run is still under way.
    return choice == desire && brain->getAgent().isValid() && brain->getAgent()->isMoving();
}

bool AttackAction::targetStillFor(float seconds) const {
    // A timer that is not running counts as not still. Scorers use this to spend the still time by
    // assigning a fresh GameTimer.
    return targetStillTimer.isRunning() && targetStillTimer.elapsed() >= seconds;
}

// ---- the think step ----

void AttackAction::update() {
    if (!brain)
        return;
    if (attackTimer.elapsed() > settings.timeLimit) {
        brain->finishAction();
        return;
    }
    // With keepTarget set or in zombie mode the NPC stays on its target and finishes once that is
    // no longer valid.
    if (!settings.keepTarget && brain->getMode() != brainZombie)
        target = brain->chooseTarget(0.0f);
    if (!isValidTarget(target)) {
        brain->finishAction();
        return;
    }

    const Vector4 targetPosition = target->getPosition();
    Vector4 moved = targetPosition - lastTargetPosition;
    moved.w = 0.0f;
    // The distance is taken from the last recorded position, not from the last step, so slow
    // movement adds up. A target moving 2 units a step in a line restarts the timer on the third
    // step, when 6 units pass the limit of 5.
    if (moved.lengthSquared() > 25.0f) {
        targetStillTimer.start();
        lastTargetPosition = targetPosition;
    }
    targetDelta = targetPosition - getBodyPosition();
    targetDelta.w = 0.0f;
    targetDistanceSq = targetDelta.lengthSquared();
    targetFlatDistanceSq = targetDelta.x * targetDelta.x + targetDelta.z * targetDelta.z;

    scoreDesires();
    std::int16_t pick = pickDesire(desires);
    if (desires[pick] <= 0.0f) {
        // Hide, advance and shoot score 0 during a run, so an empty result usually means the run
        // should go on. Returning here keeps choice unchanged; without it the NPC would turn to
        // face the target.
        if (movingTo(desireHide) || movingTo(desireAdvance))
            return;
        pick = desireFace;
    }
    previousChoice = choice;
    choice = pick;
    // An unchanged pick gives no new order. Facing needs its own test because its score is fixed
    // at 0.
    if (pick != previousChoice && (desires[pick] > 0.0f || pick == desireFace))
        carryOut(pick);
    checkArrival();
}

// Shooting's 0.25 is the lowest score above zero, so it wins only when nothing else applies. All
// desires are scored on each step, so the timers and the turret that scorers change are changed
// even when another desire wins.
void AttackAction::scoreDesires() {
    desires[desireMelee] = scoreMelee();
    desires[desireReload] = scoreReload();
    desires[desireGrenade] = scoreGrenade();
    desires[desireShoot] = scoreShoot();
    desires[desireHide] = scoreHide();
    desires[desireAdvance] = scoreAdvance();
    desires[desireTurret] = scoreTurret();
    desires[desireFace] = 0.0f;
}

float AttackAction::scoreMelee() const {
    const AiConfig& p = profileOf(*brain);
    if (targetDistanceSq < p.MeleeDistance * p.MeleeDistance)
        return 1.0f;
    if (targetDistanceSq < p.MeleeChargeDistance * p.MeleeChargeDistance)
        return bodyHasLoadedWeapon(*brain) ? 0.5f : 1.0f;
    return 0.0f;
}

float AttackAction::scoreReload() const {
    if (!bodyWeaponEmpty(*brain))
        return 0.0f;
    const AiConfig& p = profileOf(*brain);
    // Within charging distance the NPC does not stop to reload.
    return targetDistanceSq < p.MeleeChargeDistance * p.MeleeChargeDistance ? 0.0f : 1.0f;
}

float AttackAction::scoreGrenade() {
    const AiConfig& p = profileOf(*brain);
    if (!bodyGrenadesAllowed(*brain) || settings.oneShotOneKill)
        return 0.0f;
    if (!targetStillFor(4.0f))
        return 0.0f;
    if (!bodyPrepareGrenade(*brain))
        return 0.0f;
    // A player is not subject to the roll. For others a failed roll spends the still time, so the
    // chance is rolled once per halt and not on every step until it succeeds.
    if (target->getKind() != playerObjectKind && p.GrenadeChance < globalRandom.nextFloat()) {
        targetStillTimer = GameTimer();
        return 0.0f;
    }
    const float flat = std::sqrt(targetFlatDistanceSq);
    if (!(flat > p.GrenadeMinDistance && flat < p.GrenadeMaxDistance))
        return 0.0f;
    TeamSensor& team = brain->getTeamSensor();
    if (team.update(false, nullptr)) {
        const Vector4 at = target->getPosition();
        const float buffer = p.GrenadeBufferDistance * p.GrenadeBufferDistance;
        const auto& friends = team.getFriends();
        for (std::uint32_t i = 0; i < friends.count; ++i) {
            if (friends[i].isNull())
                continue;
            // Friends are measured on the ground plane from the target, not from the thrower; one
            // inside the buffer distance rules the throw out.
            const Vector4 d = friends[i]->getPosition() - at;
            if (d.x * d.x + d.z * d.z < buffer)
                return 0.0f;
        }
    }
    // The next grenade has to wait until the target has moved more than 5 units and then held
    // still for 4 seconds again.
    targetStillTimer = GameTimer();
    return 1.0f;
}

float AttackAction::scoreShoot() const {
    if (movingTo(desireHide) || movingTo(desireAdvance))
        return 0.0f;
    const float reach = attackDistance();
    // Strategy mode shoots at any distance.
    if (reach * reach < targetFlatDistanceSq && brain->getMode() != brainStrategy)
        return 0.0f;
    return bodyHasLoadedWeapon(*brain) ? 0.25f : 0.0f;
}

float AttackAction::scoreHide() {
    // At a temperament of 0.5 the wait is 2 seconds. A timer that has not been started means no
    // wait.
    const bool mayHideAgain = !hideTimer.isRunning() || hideTimer.elapsed() > 1.0f + 2.0f * brain->getTemperament();
    if (isAggressive() || !mayHideAgain || brain->getMode() == brainStrategy)
        return 0.0f;
    // The wait has run out but the run has not, so a new wait begins.
    if (movingTo(desireHide)) {
        hideTimer.start();
        return 0.0f;
    }
    if (targetDistanceSq < 400.0f)
        return 0.0f;
    // Only a frightened soldier hides, and only when no cover stands close
    // at hand; the path grid is searched for the frightened alone.
    const float bravery = attackSettings.testBravery * (isDefensive() ? 0.3f : 1.0f);
    if (!(brain->getFear().fear > bravery))
        return 0.0f;
    return isObstacleNear(target->getPosition()) ? 0.0f : 1.0f;
}

float AttackAction::scoreAdvance() {
    const bool mayAdvanceAgain =
        !advanceTimer.isRunning() || advanceTimer.elapsed() > 7.0f + 5.0f * brain->getTemperament();
    if (isDefensive() || !mayAdvanceAgain || brain->getMode() == brainStrategy)
        return 0.0f;
    if (movingTo(desireAdvance) || movingTo(desireHide)) {
        advanceTimer.start();
        return 0.0f;
    }
    // Unlike in scoreHide, fear above the threshold holds the NPC back, and an aggressive one
    // bears three times as much.
    const float bravery = attackSettings.testBravery * (isAggressive() ? 3.0f : 1.0f);
    if (brain->getFear().fear > bravery)
        return 0.0f;
    // The ratio is the squared sine of the slope, and 0.3025 is 0.55 squared, about 33 degrees. A
    // target 10 away and 6 higher gives 0.36 and is too steep. The first test avoids dividing by
    // zero.
    if (targetDistanceSq > 0.0f && targetDelta.y * targetDelta.y / targetDistanceSq > 0.3025f)
        return 0.0f;
    // An unseen target draws the NPC on with full score; a visible one only from 30 units away, at
    // half.
    if (!canSee(target))
        return 1.0f;
    return targetFlatDistanceSq >= 900.0f ? 0.5f : 0.0f;
}

float AttackAction::scoreTurret() {
    if (settings.timeLimit != unlimitedTime || brain->getMode() == brainStrategy || !bodyUsesTurrets(*brain))
        return 0.0f;
    TurretSensor& sensor = brain->getTurretSensor();
    sensor.setTarget(target);
    // The reset comes after the target is set and before update, so the reading belongs to the
    // current target.
    sensor.reset();
    if (!sensor.update(false, nullptr))
        return 0.0f;
    // Without this a turret from an earlier step could be returned as the best one.
    turret.release();
    float best = std::numeric_limits<float>::infinity();
    const auto& usable = sensor.getUsable();
    for (std::uint32_t i = 0; i < usable.count; ++i) {
        if (usable[i].isNull())
            continue;
        const float d2 = distanceSquared(usable[i]->getPosition());
        if (d2 < best) {
            best = d2;
            turret = usable[i];
        }
    }
    return turret.isValid() ? 1.0f : 0.0f;
}

// ---- carrying out ----

void AttackAction::carryOut(std::int16_t pick) {
    // Set here as well as in update, because nested calls such as carryOut(desireNone) change the
    // choice in the middle of a step.
    choice = pick;
    switch (pick) {
    case desireMelee:
        brain->pushAction(actionMelee, MeleeInit(target, true, settings.timeLimit == unlimitedTime));
        break;
    case desireReload:
        brain->clearActionFlags(aimFlags);
        if (settings.timeLimit != unlimitedTime)
            brain->startAction(actionReload, ReloadInit({}, true, 0.75f, false, false));
        else
            brain->pushAction(actionReload, ReloadInit({}, true, 0.75f, !settings.keepTarget,
                                                       brain->getMode() != brainStrategy));
        break;
    case desireGrenade:
        setBodyStance(*brain, stanceStand);
        brain->startAction(actionGrenade, GrenadeInit(target));
        break;
    case desireShoot:
        shoot();
        break;
    case desireHide:
    case desireAdvance: {
        const bool found = pick == desireHide ? findHidePoint(goalPoint) : findAdvancePoint(goalPoint);
        if (found) {
            brain->clearActionFlags(aimFlags);
            setBodyStance(*brain, pick == desireHide ? stanceCrouch : stanceStand);
            brain->seekTo(goalPoint, 0, 0.5f);
            brain->setGait(gaitRun);
            if (pick == desireAdvance)
                advanceTarget = target;
        } else {
            // desireNone reaches the default branch, so this only clears the choice.
            carryOut(desireNone);
        }
        // Both timers start even when no point was found. The NPC then waits before it searches
        // the grid again, and does not swing straight from hiding to advancing.
        hideTimer.start();
        advanceTimer.start();
        break;
    }
    case desireTurret:
        brain->startAction(actionTurret, TurretInit(turret));
        break;
    case desireFace:
        brain->setActionFlags(actionFlagAiming);
        brain->lookAt(target);
        break;
    default:
        break;
    }
}

void AttackAction::shoot() {
    if (settings.useGrenades) {
        carryOut(desireGrenade);
        return;
    }
    const std::int32_t stance = chooseFiringStance(target);
    if (stance < 0) {
        brain->lookAt(target);
        // No firing stance was found. Clearing the choice makes the next shoot pick count as a
        // change, so it is tried again.
        choice = desireNone;
        return;
    }
    setBodyStance(*brain, stance);
    brain->setActionFlags(actionFlagAiming);
    bool secondary = false;
    const AiConfig& p = profileOf(*brain);
    if (bodySecondaryWeapon(*brain) && targetStillFor(3.0f) &&
        targetDistanceSq > p.AttackSecondaryRange * p.AttackSecondaryRange) {
        // Only a successful roll spends the still time here; after a failed one the next shot may
        // roll again.
        if (p.AttackSecondaryOdds > globalRandom.nextFloat()) {
            secondary = true;
            targetStillTimer = GameTimer();
        }
    }
    const FireInit fire(target, false, false, settings.oneShotOneKill != 0, secondary, false);
    if (settings.fireReplacesAttack)
        brain->startAction(actionFire, fire);
    else
        brain->pushAction(actionFire, fire);
}

void AttackAction::checkArrival() {
    const bool moving = brain->getAgent().isValid() && brain->getAgent()->isMoving();
    // An agent that does not move has either arrived or never set off; both end the run.
    if (choice == desireHide && !moving) {
        choice = desireNone;
    } else if (choice == desireAdvance) {
        if (!moving)
            choice = desireNone;
        else if (advanceTarget.get() != target.get())
            carryOut(desireNone);
    }
}

// ---- points ----

bool AttackAction::findHidePoint(Vector4& out) const {
    Level* level = currentLevelPointer();
    if (!level || level->pathFinder.isNull() || target.isNull())
        return false;
    // The search is centred on the NPC's own position, unlike the advance search, which is centred
    // nearer the target.
    const Vector4 body = getBodyPosition();
    const std::uint16_t team = brain->getAgent().isValid() ? brain->getAgent()->getTeam() : 0;
    return level->pathFinder->findCoverPoint(out, body, target->getPosition(), body,
                                             profileOf(*brain).CoverMaxDistance, false, 15.0f, attackDistance(),
                                             team, false, true);
}

// Tries three ways in turn: a cover point up to CoverMaxDistance along the way to the target,
// then, if the direct line is blocked, a cell on the path to it, and otherwise a step straight
// ahead with a sideways drift. The value in out counts only when the result is true.
bool AttackAction::findAdvancePoint(Vector4& out) const {
    if (target.isNull())
        return false;
    Level* level = currentLevelPointer();
    PathFinder* grid = level ? level->pathFinder.get() : nullptr;
    const AiConfig& p = profileOf(*brain);
    const Vector4 body = getBodyPosition();
    const Vector4 at = target->getPosition();
    const float reach = attackDistance();
    Vector4 toTarget = at - body;
    toTarget.w = 0.0f;
    if (grid) {
        Vector4 centre = body + toTarget.normalized() * p.CoverMaxDistance;
        centre.w = 1.0f;
        const std::uint16_t team = brain->getAgent().isValid() ? brain->getAgent()->getTeam() : 0;
        if (grid->findCoverPoint(out, body, at, centre, p.CoverMaxDistance, true, 25.0f, reach, team, true, true))
            return true;
    }
    bool blocked = false;
    bool near = false;
    testCover(at, blocked, near);
    if (blocked) {
        if (!grid)
            return false;
        Array<PathCoord> path;
        if (!grid->findPathWorld(body, at, &path, nullptr, nullptr, nullptr))
            return false;
        const PathCoord goalCell = grid->toCell(at);
        const AiEntity* self = brain->getAgent().get();
        for (std::uint32_t i = 1; i < path.count; ++i) {
            const Vector4 centre = grid->cellCentre(path[i]);
            const float dx = centre.x - at.x;
            const float dz = centre.z - at.z;
            const float d2 = dx * dx + dz * dz;
            // The cell must lie more than 25 units from the target but within reach, be free of
            // others and have a clear line to the target's cell. At a reach of 50 that allows
            // squared distances between 625 and 2500.
            if (d2 < reach * reach && d2 > 625.0f && !grid->isOccupied(path[i], 0, self) &&
                grid->lineTest(path[i], goalCell, 1, 0, nullptr, false, nullptr)) {
                out = Vector4(centre.x, body.y, centre.z, 1.0f);
                return true;
            }
        }
        return false;
    }
    const float flat2 = toTarget.x * toTarget.x + toTarget.z * toTarget.z;
    if ((0.3f * reach) * (0.3f * reach) < flat2) {
        const Matrix4 frame = target->getTransform();
        const Vector4 f(frame.M[8], frame.M[9], frame.M[10], 0.0f);
        Vector4 v = body - at;
        v.w = 0.0f;
        const float along = v.x * f.x + v.y * f.y + v.z * f.z;
        // Taking away the part along the target's third axis leaves the sideways part of the
        // offset, so n points to the side the NPC is already on.
        Vector4 n = v - f * along;
        n.w = 0.0f;
        n.normalize();
        Vector4 u = toTarget.normalized();
        const float dist = std::sqrt(flat2);
        // At distance 100 and reach 60 the terms are 56, 34 and 30, so the step is 56. At distance
        // 50 the first two are negative and the minimum of 30 holds.
        const float step = std::max({(dist - reach) * 1.4f, dist - 1.1f * reach, 30.0f});
        // The drift is added without normalising, so a larger flankFactor also lengthens the move;
        // 0 gives a straight approach.
        out = body + (u + n * attackSettings.flankFactor) * step;
        out.w = 1.0f;
        return true;
    }
    return false;
}

// ---- saved games and debugging ----

bool AttackAction::write(FileWriteStream& out) {
    // read takes these values in the same order. The choice and the hide and advance timers are
    // not saved.
    writeObjectRef(out, target);
    for (std::uint8_t f :
         {settings.fireReplacesAttack, settings.useGrenades, settings.oneShotOneKill, settings.keepTarget})
        writeFlag(out, f);
    writeValue(out, settings.timeLimit);
    writeTimer(out, attackTimer);
    return true;
}

bool AttackAction::read(FileReadStream& in) {
    // The chain stops at the first failed read, and values read before it stay changed.
    if (!(readObjectRef(in, target) && readFlag(in, settings.fireReplacesAttack) &&
          readFlag(in, settings.useGrenades) && readFlag(in, settings.oneShotOneKill) &&
          readFlag(in, settings.keepTarget) && readValue(in, settings.timeLimit) && readTimer(in, attackTimer)))
        return false;
    // Keeps the settings in step with the restored target, as init does.
    settings.target = target;
    return true;
}

std::string AttackAction::getDebugText() const {
    static constexpr struct {
        const char* name;
        std::int16_t desire;
    } lines[] = {{"desireSHOOT", desireShoot}, {"desireHIDE", desireHide}, {"desireADVANCE", desireAdvance}};
    std::ostringstream text;
    for (const auto& line : lines) {
        text << line.name << ":\t" << desires[line.desire];
        text << (choice == line.desire ? "  <<<\n" : "\n");
    }
    return text.str();
}

} // namespace zv
