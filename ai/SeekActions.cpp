/*
 * Moves bodies about the level: to a point or object, after a leader, or at random round a centre.
 * Each action is ticked through update(), which asks the brain for a path, tests for arrival and
 * then lets enemies and glances interrupt. The brain's mode decides how far they may: a zombie
 * brain keeps to its movement, a warden brain answers glances only, and other brains turn to
 * attack. Seeking and wandering use a phase number to separate choosing a goal from what follows
 * it, and resetting it to 0 makes the next update choose afresh. The squad distances are shared by
 * all follow actions and can be changed from the console.
 */
#include "ai/SeekActions.h"

#include <cmath>

#include "ai/AiBrain.h"
#include "ai/AiEntity.h"
#include "ai/AiHintObject.h"
#include "ai/PathFinder.h"
#include "character/AnimatedCharacter.h"
#include "character/Character.h"
#include "character/Player.h"
#include "character/DamageInfo.h"
#include "core/ConsoleVariable.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "effects/Impacts.h"
#include "render/GL.h"
#include "world/Level.h"
#include "world/Object.h"

namespace zv {

SquadSettings squadSettings;

namespace {

// A body this close to its goal has arrived.
constexpr float arrivalTolerance = 0.5f;
// A target that moved farther than this from where the destination was
// chosen gets a new destination (squared).
constexpr float targetMovedSquared = 100.0f;
// Within this of the goal a hint chain moves on to its next hint.
constexpr float hintReach = 8.0f;
// The bodies a moving body knocks over: closer than 5 units and within 60
// degrees of its facing.
constexpr float trampleReachSquared = 25.0f;
// The cosine of 60 degrees, compared with the dot product of two unit vectors.
constexpr float trampleFacing = 0.5f;
constexpr std::uint32_t trampleDamageType = 12;
// What the seek's glance reaction does differently.
constexpr float seekGlanceBoost = 1.6f;
constexpr float seekHoldMin = 7.0f;
constexpr float seekHoldMax = 10.0f;
// Gesture 2: shooting on the move.
constexpr std::uint16_t fireGesture = 2;

// The follow ring's fixed inner distance.
constexpr float followInner = 4.0f;
constexpr float takingFireInterval = 8.0f;
constexpr float waitUpInterval = 30.0f;
constexpr float followAttackLimit = 10.0f;

constexpr float wanderLookTime = 3.0f;
constexpr float damageLookTime = 5.0f;
constexpr int wanderDirections = 10;
constexpr float twoPi = 6.28318530718f;

Vector4 forwardOf(const Matrix4& m) {
    return Vector4(m.M[8], m.M[9], m.M[10], 0.0f);
}

// The body's frame: the agent's when it has one, the character's otherwise.
Matrix4 bodyFrame(const AiBrain& brain) {
    if (brain.getAgent().isValid())
        return brain.getAgent()->getTransform();
    if (brain.getNpc())
        return brain.getNpc()->getTransform();
    return Matrix4();
}

// Ignores height: (0, 5, 0) and (3, 9, 4) give 9 + 16 = 25. Inside the actions it is called with
// zv:: in front, because their own one-argument version hides this name.
float flatDistanceSquared(const Vector4& a, const Vector4& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

void clearTimer(GameTimer& timer) {
    timer.startTime = timer.stopTime = -1.0f;
}

void setChatter(AiBrain* brain, std::int16_t state) {
    if (brain && brain->getNpc())
        brain->getNpc()->voice.setChatter(state);
}

// The kind test must come before the cast, which is unchecked and valid only for characters.
// Callers get null for other objects and must test for it.
AiBrain* brainOfCharacter(const Object& object) {
    if (object.getKind() != npcKind && object.getKind() != playerKind)
        return nullptr;
    return static_cast<const Character&>(object).getBrain().get();
}

} // namespace

void bindSquadVariables() {
    // The static makes the binding run once, so FollowAction::update() can call this on each tick.
    // The console is given the addresses of the fields, and the actions read them afresh when they
    // need them.
    static const bool bound = [] {
        bindConsoleVariable("ai.squad.move-threshold", &squadSettings.moveThreshold);
        bindConsoleVariable("ai.squad.regroup-radius", &squadSettings.regroupRadius);
        bindConsoleVariable("ai.squad.warp-dist", &squadSettings.warpDistance);
        bindConsoleVariable("ai.squad.sneaktime", &squadSettings.sneakTime);
        return true;
    }();
    (void)bound;
}

// ---- seek ----

void SeekAction::init(const ActionInit& init) {
    const SeekInit r = recordOf<SeekInit>(init);
    target = r.target;
    // Remembers that the seek began with an object. Once that object is gone, this is all that
    // tells a lost target from a plain point seek.
    hasTarget = flagByte(target.isValid());
    destination = r.point;
    fireOnTheMove = r.fireOnTheMove;
    hesitate = r.hesitate;
    radius = r.radius;
}

void SeekAction::begin() {
    phase = 0;
    fireInterval = 0.0f;
    setChatter(brain, idleChatter);
    if (hesitate)
        brain->setPause(2.0f * globalRandom.nextFloat());
}

void SeekAction::end() {
    setChatter(brain, noChatter);
}

void SeekAction::setPace(int value) {
    pace = static_cast<std::uint16_t>(value);
    std::uint16_t gait = gaitWalk;
    if (value == 2)
        gait = gaitJog;
    else if (value == 3)
        gait = gaitRun;
    if (brain)
        brain->setGait(gait);
}

// Picks a point within radius of the target and keeps its offset from the target, from which
// update() later works out how far the target has moved. False means the target was lost.
bool SeekAction::computeDestination() {
    if (target.isValid()) {
        destination = pickPointNear(target->getTransform(), 0.0f, radius, false, true);
        offset = destination - target->getPosition();
        return true;
    }
    // A point seek keeps its point; a lost target leaves nowhere to go.
    return !hasTarget;
}

void SeekAction::update() {
    // True means the brain may already be running another action, so nothing more may be done for
    // this one in this tick.
    if (watch())
        return;
    // After a glance reaction the body holds still for a while. Phase 0 makes it compute a new
    // destination afterwards instead of trusting the one from before the pause.
    if (holdTimer.isRunning() && holdTimer.elapsed() < holdTime) {
        phase = 0;
        return;
    }
    const Ref<AiEntity>& agent = brain->getAgent();
    if (phase == 0) {
        if (!computeDestination()) {
            warningLog.write("SeekAction: cannot seem to move! (no destination?) ", "\n");
            brain->finishAction();
            return;
        }
        brain->seekTo(destination, 1, arrivalTolerance);
        phase = 1;
    } else if (phase == 1) {
        // How far the target has moved since the destination was chosen. With the target at x = 10
        // and the destination at 12 the offset is 2; when the target reaches 21, moved is 21 + 2 -
        // 12 = 11, and 121 is above 100, so the path is asked for again. If the target vanishes in
        // this phase, the body goes on to the old destination.
        const Vector4 moved = target.isValid() ? target->getPosition() + offset - destination : Vector4();
        if (target.isValid() && moved.lengthSquared() > targetMovedSquared) {
            if (computeDestination())
                brain->seekTo(destination, 1, arrivalTolerance);
        }
        // The goal a request still waiting for the agent's next step asks
        // for is not the agent's goal yet: no arrival before it starts.
        const bool pending = agent.isValid() && agent->seekPending;
        const Vector4 goal = agent.isValid() ? agent->getGoal() : destination;
        // A hint that has a successor is left from 8 units away, so the body does not stop at each
        // one. Only the last goal must be reached to within half a unit.
        if (!pending && isNear(goal, hintReach)) {
            if (advanceToNextHint())
                return;
            if (isNear(goal, arrivalTolerance)) {
                brain->clearFormationTarget();
                brain->finishAction();
                return;
            }
        }
    }
    trample();
}

// Looks for reasons to break off, and returns true when the current action has been changed. In
// zombie mode it returns false on every path: the body may aim and fire but keeps walking.
bool SeekAction::watch() {
    const std::uint16_t mode = brain->getMode();
    if (mode == brainZombie) {
        if (!fireOnTheMove)
            return false;
        const Ref<Object> enemy = brain->chooseTarget(0.0f);
        if (enemy.isNull())
            return false;
        const Vector4 body = getBodyPosition();
        const float attackDistance = brain->getConfig().isValid() ? brain->getConfig()->AttackDistance : 90.0f;
        if (distanceSquared(enemy->getPosition()) > attackDistance * attackDistance) {
            brain->clearActionFlags(actionFlagAimLeft | actionFlagAimRight);
            return false;
        }
        // Which side of the body the enemy is on picks the aiming animation.
        const Vector4 toEnemy = enemy->getPosition() - body;
        const Vector4 forward = forwardOf(bodyFrame(*brain));
        // The height component of the cross product of toEnemy and forward; its sign gives the
        // side. Facing (0, 0, 1), an enemy at (-5, 0, 0) gives 5 and sets the right flag, one at
        // (5, 0, 0) gives -5 and sets the left. Straight ahead gives 0 and counts as left.
        const float crossY = toEnemy.z * forward.x - toEnemy.x * forward.z;
        if (crossY > 0.0f) {
            brain->setActionFlags(actionFlagAimRight);
            brain->clearActionFlags(actionFlagAimLeft);
        } else {
            brain->setActionFlags(actionFlagAimLeft);
            brain->clearActionFlags(actionFlagAimRight);
        }
        // The first shot needs no wait, since the timer is not yet running. Each shot then draws a
        // new gap of 0.5 to 1.5 seconds, so the rhythm is uneven.
        if (!fireTimer.isRunning() || fireTimer.elapsed() >= fireInterval) {
            brain->setFireTarget(enemy);
            brain->playActionAnimation(fireGesture);
            fireInterval = globalRandom.range(0.5f, 1.5f);
            fireTimer.start();
        }
        return false;
    }
    if (mode == brainWarden) {
        if (!brain->isGlanceDue())
            return false;
        brain->resetMode();
        const Vector4 glance = brain->takeGlance();
        brain->startAction(actionSeek, SeekInit(glance, 0.0f, false, true));
        return true;
    }
    const Ref<Object> enemy = brain->chooseTarget(0.0f);
    if (enemy.isValid()) {
        brain->shareEnemyWith(enemy);
        brain->startAction(actionAttack, AttackInit(enemy, false, false, false, false, unlimitedTime));
        return true;
    }
    if (reactsToGlances && brain->isGlanceDue()) {
        // Kept only to compare addresses. The reaction may replace the current action, and
        // update() must then stop; if this seek is still current, it goes on and the hold timer
        // keeps it in place.
        const ActionState* before = brain->getCurrentAction().get();
        if (reactToGlance(true, false, seekGlanceBoost)) {
            holdTimer.start();
            holdTime = globalRandom.range(seekHoldMin, seekHoldMax);
        }
        return brain->getCurrentAction().get() != before;
    }
    return false;
}

void SeekAction::trample() {
    AnimatedCharacter* body = brain->getNpc();
    if (!body)
        return;
    // The distance covered this frame is also the damage dealt, so a standing body hurts nobody
    // and a faster one hurts more.
    const float moved = body->getFrameMovement();
    if (moved <= 0.0f)
        return;
    TeamSensor& sensor = brain->getTeamSensor();
    sensor.update(true, nullptr);
    const Vector4 here = getBodyPosition();
    const Vector4 forward = forwardOf(bodyFrame(*brain));
    const float speed = brain->getAgent().isValid() ? brain->getAgent()->getSpeed() : 0.0f;
    const Array<Ref<Object>>& enemies = sensor.getEnemies();
    for (std::size_t i = 0; i < enemies.size(); ++i) {
        const Ref<Object>& other = enemies[i];
        if (other.isNull() || other.get() == body)
            continue;
        Vector4 d = other->getPosition() - here;
        d.w = 0.0f;
        // Reach has to be tested before normalising, which throws the length away. The w component
        // was cleared above so that it cannot distort that length.
        if (d.x * d.x + d.y * d.y + d.z * d.z >= trampleReachSquared)
            continue;
        d.normalize();
        // Facing (0, 0, 1), an enemy offset by (3, 0, 3) scores about 0.71 and is hit; one offset
        // by (4, 0, 1) is also within reach but scores about 0.24 and is spared.
        if (d.x * forward.x + d.y * forward.y + d.z * forward.z <= trampleFacing)
            continue;
        DamageInfo hit;
        hit.type = trampleDamageType;
        hit.amount = moved;
        hit.sourcePosition = here;
        hit.push = d * speed;
        hit.attacker = body;
        other->applyDamage(hit, nullptr);
        pmaterial::playHorseWhack(other->getPosition());
    }
}

Ref<Object> SeekAction::nextHint() {
    // Only the seek kinds of hint chain on; every other target ends the
    // seek there.
    const AiHintObject* hint = asAiHint(target.get());
    if (!hint || !hint->isSeekKind())
        return {};
    return hint->pickNext();
}

// Reuses this action for the next hint instead of starting another. Radius and pace carry over,
// hesitate is cleared so that begin() adds no pause, and begin() returns the phase to 0 so that
// the next update seeks the new hint.
bool SeekAction::advanceToNextHint() {
    const Ref<Object> next = nextHint();
    if (next.isNull())
        return false;
    brain->setFormationTarget(next, radius, pace);
    target = next;
    hasTarget = 1;
    hesitate = 0;
    begin();
    return true;
}

std::string SeekAction::getDebugText() const {
    if (target.isValid())
        return "seeking " + target->getName() + "\n";
    return "seeking " + AiEntity::formatVector4(destination) + "\n";
}

// The order must match read() exactly, since the values are taken back by position.
bool SeekAction::write(FileWriteStream& out) {
    writeFlag(out, hasTarget);
    writeObjectRef(out, target);
    writeVector3(out, offset);
    writeValue(out, pace);
    writeFlag(out, reactsToGlances);
    return true;
}

// Reading stops at the first failure, and the fields before it have then already been overwritten.
bool SeekAction::read(FileReadStream& in) {
    return readFlag(in, hasTarget) && readObjectRef(in, target) && readVector3(in, offset) &&
           readValue(in, pace) && readFlag(in, reactsToGlances);
}

// ---- follow ----

void FollowAction::init(const ActionInit& init) {
    // Dropped first, so that a target that is missing or no character leaves no leader instead of
    // the previous one.
    leader.release();
    const Object* target = init.target.get();
    if (target && (target->getKind() == npcKind || target->getKind() == playerKind))
        leader = init.target;
}

void FollowAction::begin() {
    callOutTimer.start();
    // Starting from the body's own position makes the first keepUp() judge where the body stands,
    // so it moves only if it is too far from the leader or too close.
    followPoint = getBodyPosition();
    brain->setStance(0);
    brain->setMoveStyle(moveCombat);
    setChatter(brain, idleChatter);
}

void FollowAction::end() {
    clearTimer(callOutTimer);
    setChatter(brain, noChatter);
}

// Does the work of end() and also takes the body off a player's follower list. For a leader that
// is not a player, or none at all, the cast gives null and only end() has an effect.
void FollowAction::stop() {
    end();
    // Leaving the follow action for good leaves the player's squad; the
    // brain's own actions stay as the brain has them.
    if (auto* player = dynamic_cast<Player*>(leader.get()); player && brain && brain->getNpc())
        player->removeFollower(Ref<Object>(brain->getNpc()->getHandle()), false);
}

void FollowAction::update() {
    bindSquadVariables();
    if (!isValidTarget(leader)) {
        brain->finishAction();
        return;
    }
    const Vector4 leaderPosition = leader->getPosition();
    const float leaderDistanceSquared = flatDistanceSquared(leaderPosition);
    keepUp();

    AnimatedCharacter* body = brain->getNpc();
    const float elapsed = callOutTimer.elapsed();
    const float health = body ? body->getHealthFraction() : 1.0f;
    // Both calls share one timer. Below half health it restarts about every 8 seconds and so does
    // not get to 30, which keeps a wounded follower from calling for the leader to wait.
    if (elapsed > takingFireInterval && health < 0.5f) {
        callOutTimer.start();
        if (body)
            body->playVoice("TakingFire", false, false, 0.0f, false);
    } else if (elapsed > waitUpInterval) {
        callOutTimer.start();
        // With a regroup radius of 20 the leader must be more than 25 units away. The timer
        // restarts even when nothing is said, so the next check comes 30 seconds later.
        const float far = 1.25f * squadSettings.regroupRadius;
        if (body && distanceSquared(leaderPosition) > far * far)
            body->playVoice("WaitUp", false, false, 0.0f, false);
    }

    const float regroup = squadSettings.regroupRadius;
    // A follower looks for fights only while the alarm runs and the leader is within the regroup
    // radius; otherwise keeping up comes first. The attack it pushes has a 10 second limit.
    if (brain->getMode() != brainZombie && alarmTimer.isRunning() && leaderDistanceSquared < regroup * regroup) {
        const Ref<Object> enemy = brain->chooseTarget(0.0f);
        if (enemy.isValid()) {
            brain->pushAction(actionAttack, AttackInit(enemy, false, false, false, false, followAttackLimit));
            return;
        }
        if (brain->isGlanceDue()) {
            const Vector4 glance = brain->takeGlance();
            const float attackDistance =
                brain->getConfig().isValid() ? brain->getConfig()->AttackDistance : 90.0f;
            if (distanceSquared(glance) < attackDistance * attackDistance) {
                brain->lookAtPoint(glance);
            } else {
                brain->setStance(1);
                brain->clearActionFlags(actionFlagAiming | actionFlagAimLeft | actionFlagAimRight);
            }
        }
    }
    // Ends the alarm after the sneak time. A tick that pushes an attack returns before this test,
    // so the alarm can outlast that time a little.
    if (alarmTimer.isRunning() && alarmTimer.elapsed() > squadSettings.sneakTime)
        alarmTimer.stop();
}

void FollowAction::keepUp() {
    const Matrix4 frame = leader->getTransform();
    const Vector4 leaderPosition = leader->getPosition();
    // Measures the chosen point, not the body, so a follower still on its way is not given a new
    // point each tick. A point 6 units from the leader stays until the leader comes within 4 of it
    // or goes beyond the regroup radius.
    const float pointDistanceSquared = zv::flatDistanceSquared(followPoint, leaderPosition);
    const float regroup = squadSettings.regroupRadius;
    if (pointDistanceSquared > regroup * regroup || pointDistanceSquared < followInner * followInner) {
        followPoint = pickPointNear(frame, followInner + 1.0f, squadSettings.moveThreshold, false, false);
        brain->seekTo(followPoint, 1, arrivalTolerance);
        brain->setGait(gaitRun);
        // Bit 8 of the draw: set stands, clear crouches.
        brain->setStance((globalRandom.draw() & 0x100u) ? 0 : 1);
    }
    const float warp = squadSettings.warpDistance;
    // Here the body's own distance counts, and a warp distance of 0 or less turns warping off.
    if (warp > 0.0f && flatDistanceSquared(leaderPosition) > warp * warp)
        warpToLeader();
}

// The body and its agent hold separate positions, so both are moved. Stopping the agent keeps it
// from carrying on with the path it had before the jump.
void FollowAction::warpToLeader() {
    const Vector4 p = pickPointNear(leader->getTransform(), followInner, squadSettings.moveThreshold, true, false);
    if (AnimatedCharacter* body = brain->getNpc())
        body->setPosition(p);
    if (const Ref<AiEntity>& agent = brain->getAgent(); agent.isValid()) {
        agent->setPosition(p.x, p.y, p.z);
        agent->stop();
    }
}

void FollowAction::drawDebug() {
    if (leader.isNull())
        return;
    const Vector4 from = leader->getPosition();
    const Vector4 to = getBodyPosition();
    glColor4f(1.0f, 0.0f, 0.5f, 0.5f);
    glBegin(GL_LINES);
    glVertex3f(from.x, from.y, from.z);
    glVertex3f(to.x, to.y, to.z);
    glEnd();
}

std::string FollowAction::getDebugText() const {
    return leader.isValid() ? "leader: " + leader->getName() + "\n" : std::string("leader: [none]");
}

bool FollowAction::write(FileWriteStream& out) {
    writeObjectRef(out, leader);
    return true;
}

bool FollowAction::read(FileReadStream& in) {
    // Read into a local first: a stored object that is no character leaves leader unchanged, yet
    // the read still succeeds and the stream stays in step.
    Ref<Object> read;
    if (!readObjectRef(in, read))
        return false;
    // Only a character is followed.
    if (read.isValid() && (read->getKind() == npcKind || read->getKind() == playerKind))
        leader = read;
    return true;
}

// ---- wander ----

void WanderAction::init(const ActionInit& init) {
    const WanderInit r = recordOf<WanderInit>(init);
    anchor = r.target;
    radius = r.radius;
    gait = r.gait;
    minWait = r.minWait;
    maxWait = r.maxWait;
}

void WanderAction::begin() {
    centre = anchor.isValid() ? anchor->getPosition() : getBodyPosition();
    brain->setMoveStyle(moveNormal);
    phase = 0;
    // No phase has this number, so the first update runs the entry work of phase 0.
    enteredPhase = -1;
}

void WanderAction::end() {
    clearTimer(waitTimer);
}

Vector4 WanderAction::pickGoal() {
    const Vector4 body = getBodyPosition();
    const PathFinder* grid = levelPathFinder();
    const std::uint8_t* flags = grid ? grid->getCellFlags(body) : nullptr;
    // In an enclosed cell a random point could lie behind a wall, so lines are traced over the
    // grid and the farthest cell reached wins. Elsewhere, or without a grid, any point of the disc
    // round the centre will do.
    if (flags && (*flags & pathEnclosed)) {
        const PathCoord from = grid->toCell(body);
        Vector4 best = body;
        float bestScore = 0.0f;
        for (int i = 0; i < wanderDirections; ++i) {
            const float a = twoPi * static_cast<float>(i) / static_cast<float>(wanderDirections);
            // The aims lie on the circle round the centre, while the lines start at the body. With
            // radius 10 the first aim is 10 units along +x from the centre, wherever the body is.
            const Vector4 aim(centre.x + radius * std::cos(a), centre.y, centre.z + radius * std::sin(a), 1.0f);
            PathCoord last = from;
            grid->lineTest(from, grid->toCell(aim), pathMoveMask, pathEnclosed, &last, true, nullptr);
            Vector4 candidate = grid->cellCentre(last);
            const float score = zv::flatDistanceSquared(candidate, body);
            if (score > bestScore) {
                bestScore = score;
                best = candidate;
            }
        }
        // With no candidate away from the body it stays where it is.
        return best;
    }
    Vector4 point = centre;
    float x = 0.0f, z = 0.0f;
    Random::pointInDisc(radius, x, z);
    point.x += x;
    point.z += z;
    return point;
}

void WanderAction::update() {
    // Entry work runs once for each phase change: phase 0 picks a goal and sets off, phase 1
    // starts the wait. The tests below then run on every tick.
    if (phase != enteredPhase) {
        if (phase == 0) {
            // Read again for each leg, so the wandering area moves along with its anchor.
            if (anchor.isValid())
                centre = anchor->getPosition();
            goal = pickGoal();
            brain->seekTo(goal, 1, 0.5f);
            brain->setGait(gait);
        } else if (phase == 1) {
            waitTimer.start();
        }
        enteredPhase = phase;
    }
    const Ref<AiEntity>& agent = brain->getAgent();
    if (phase == 0) {
        // A body that has stopped short, or has no agent, also goes on to wait, so an unreachable
        // goal cannot hold up the cycle.
        if (isNear(goal, 0.5f) || agent.isNull() || !agent->isMoving())
            phase = 1;
    } else if (phase == 1) {
        if (waitTimer.elapsed() > brain->lerpByTemperament(minWait, maxWait))
            phase = 0;
    }
    const std::uint16_t mode = brain->getMode();
    if (mode == brainZombie)
        return;
    if (mode != brainWarden) {
        const Ref<Object> enemy = brain->chooseTarget(0.0f);
        if (enemy.isValid()) {
            brain->shareEnemyWith(enemy);
            brain->pushAction(actionAttack, AttackInit(enemy, false, false, false, false, unlimitedTime));
        } else if (brain->isGlanceDue()) {
            reactToGlance(true, false);
        }
        return;
    }
    if (brain->isGlanceDue()) {
        brain->resetMode();
        const Vector4 glance = brain->takeGlance();
        brain->pushAction(actionLook, LookInit(Ref<Object>(), glance, 1, wanderLookTime, unlimitedTime));
    }
}

// A zombie brain ignores the hit and wanders on; others crouch and look towards where it came
// from. The team is told of that place in either case.
void WanderAction::onDamage(const DamageInfo& report) {
    if (brain->getMode() != brainZombie) {
        brain->setMoveStyle(moveCombat);
        brain->setStance(1);
        brain->startAction(actionLook,
                           LookInit(Ref<Object>(), report.sourcePosition, 1, damageLookTime, unlimitedTime));
    }
    brain->glanceTeam(report.sourcePosition);
}

bool WanderAction::write(FileWriteStream& out) {
    writeValue(out, gait);
    writeObjectRef(out, anchor);
    writeVector3(out, centre);
    // radius, minWait and maxWait must keep this order, which read() repeats.
    for (float v : {radius, minWait, maxWait})
        writeValue(out, v);
    return true;
}

bool WanderAction::read(FileReadStream& in) {
    return readValue(in, gait) && readObjectRef(in, anchor) && readVector3(in, centre) &&
           readValue(in, radius) && readValue(in, minWait) && readValue(in, maxWait);
}

// ---- followers and time agents ----

bool isFollowing(const Object& character) {
    if (character.getKind() != npcKind)
        return false;
    const AiBrain* brain = brainOfCharacter(character);
    if (!brain)
        return false;
    // Having a follow action is not enough: one whose leader is gone does not count as following.
    const Ref<ActionState> follow = brain->getActionState(actionFollow);
    return follow.isValid() && follow->getTarget().isValid();
}

void sendTimeAgent(Character& agent, Character& reference) {
    AiBrain* brain = agent.getBrain().get();
    if (!brain)
        return;
    // Set before the seek starts, because in this mode watch() does not swap the seek for an
    // attack or a look. The agent keeps heading for the reference and gets a new path when that
    // has moved more than 10 units.
    brain->setMode(brainZombie);
    brain->startAction(actionSeek, SeekInit(reference.getHandle(), 0.0f, false, true));
}

} // namespace zv
