/*
 * Gives an AI body three ways of behaving without opening fire, namely looking, hiding and
 * cowering, plus a shared reaction to a glance. For each action, init copies the start record into
 * fields, begin gives the first orders and update steers the body through the brain. Looking and
 * hiding need init before begin, which already uses those fields, and both hand over to an attack
 * or melee action once the brain chooses a suitable target. Cowering chooses no target: damage and
 * team alerts merely mark it startled, and a later update turns that mark into a run.
 */
#include "ai/LookActions.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ai/AiBrain.h"
#include "ai/PathFinder.h"
#include "ai/SoldierBrain.h"
#include "character/Character.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "world/Level.h"
#include "world/Object.h"

namespace zv {

namespace {

constexpr float farAway = std::numeric_limits<float>::infinity();

// Bit 8 of the upper half of the generator's next state.
std::uint8_t randomCrouch() {
    // The mask yields 0 or 0x100, which does not fit in a byte, so it is compared with zero before
    // it becomes a flag.
    return flagByte(((globalRandom.step() >> 16) & 0x100u) != 0);
}

} // namespace

// ---- the reaction to a glance ----

bool ActionState::reactToGlance(bool alwaysFlinch, bool push, float rangeBoost) {
    // Returns true only when the body is sent running; a started look and a missing brain both
    // give false.
    AiBrain* b = brain;
    if (!b)
        return false;
    const Vector4 g = b->takeGlance();
    // Without alwaysFlinch the gesture plays about four times in ten; with it, no random number is
    // drawn.
    if (alwaysFlinch || globalRandom.nextFloat() < 0.4f)
        b->playActionAnimation(gestureFlinch);
    b->setMoveStyle(moveCombat);
    b->setStance(1);
    VisionSensor& vision = b->getVision();
    vision.setRangeBoost(rangeBoost, 15.0f);
    const float r = vision.getVisibleDistance();
    // Squares are compared: with a visible distance of 50, a glance 60 away gives 3600 >= 2500 and
    // the body runs. In strategy mode it looks instead, however far the glance.
    if (distanceSquared(g) >= r * r && b->getMode() != brainStrategy) {
        const Vector4 here = getBodyPosition();
        Vector4 cover;
        PathFinder* grid = levelPathFinder();
        // With no grid or no cover found, the body still runs, to a random point within 40 units
        // at its own height.
        if (!grid || !grid->findCoverPoint(cover, here, g, here, 40.0f, false, 15.0f, farAway, 0, false, true)) {
            float dx = 0.0f, dz = 0.0f;
            Random::pointInDisc(40.0f, dx, dz);
            cover = Vector4(here.x + dx, here.y, here.z + dz, here.w);
        }
        b->seekTo(cover, 0, 0.5f);
        b->setGait(gaitRun);
        return true;
    }
    // Mode 1 makes LookAction::init take the point g, so the null target is never used. The look
    // lasts 5 seconds.
    const LookInit look(Ref<Object>(), g, 1, 5.0f, unlimitedTime);
    if (push)
        b->pushAction(actionLook, look);
    else
        b->startAction(actionLook, look);
    return false;
}

// ---- look ----

void LookAction::init(const ActionInit& init) {
    const LookInit r = recordOf<LookInit>(init);
    if (r.mode == 0) {
        target = r.target;
        lookAtObject = 1;
    } else {
        point = r.point;
        lookAtObject = 0;
    }
    duration = r.duration;
    attackTimeLimit = r.attackTimeLimit;
}

void LookAction::turnToward() {
    if (lookAtObject)
        brain->lookAt(target);
    else
        brain->lookAtPoint(point);
}

void LookAction::begin() {
    if (!brain)
        return;
    turnToward();
    settleTime = 2.0f;
    settleTimer.start();
    lookTimer.start();
}

void LookAction::update() {
    AiBrain* b = brain;
    if (!b)
        return;
    // Done: the brain moves on, and this update still runs to its end.
    if (lookTimer.elapsed() > duration)
        b->finishAction();
    const std::uint16_t mode = b->getMode();
    if (mode == brainZombie)
        return;
    // Phase 0 waits out settleTime and phase 1 rests; any other value turns the body again and
    // goes back to 0.
    if (phase == 0) {
        if (settleTimer.elapsed() >= settleTime)
            phase = 1;
    } else if (phase != 1) {
        turnToward();
        phase = 0;
    }
    if (mode == brainWarden) {
        if (b->isGlanceDue()) {
            b->resetMode();
            return;
        }
        const Ref<Object> enemy = b->chooseTarget(0.0f);
        const float reach = profileOf(*b).MeleeDistance;
        // Height is ignored and the distance is squared: with a MeleeDistance of 2, an enemy 1.5
        // away gives 2.25 < 4 and is struck. A warden leaves a farther one alone.
        if (enemy.isValid() && flatDistanceSquared(enemy->getPosition()) < reach * reach)
            b->startAction(actionMelee, MeleeInit(enemy, true, false));
        return;
    }
    const Ref<Object> enemy = b->chooseTarget(0.0f);
    if (enemy.isValid()) {
        b->shareEnemyWith(enemy);
        b->startAction(actionAttack, AttackInit(enemy, false, false, false, false, attackTimeLimit));
    }
}

// The field order must match read, which takes the values back by position.
bool LookAction::write(FileWriteStream& out) {
    writeObjectRef(out, target);
    writeFlag(out, lookAtObject);
    writeValue(out, duration);
    writeVector(out, point);
    return true;
}

bool LookAction::read(FileReadStream& in) {
    return readObjectRef(in, target) && readFlag(in, lookAtObject) && readValue(in, duration) &&
           readVector(in, point);
}

// ---- hide ----

void HideAction::init(const ActionInit& init) {
    const HideInit r = recordOf<HideInit>(init);
    threat = r.target;
    keptFlag = r.keptFlag;
    coverOption = r.coverOption;
}

// Falls back to the body's own position when there is no grid, threat or cover, so begin always
// has a point to seek. The threat is tested before its position is read.
Vector4 HideAction::findHidePoint() const {
    const Vector4 here = getBodyPosition();
    PathFinder* grid = levelPathFinder();
    Vector4 cover;
    if (grid && threat.isValid() &&
        grid->findCoverPoint(cover, here, threat->getPosition(), here, 35.0f, coverOption == 0, 15.0f, farAway, 0,
                             false, true))
        return cover;
    return here;
}

void HideAction::begin() {
    if (!brain)
        return;
    const Vector4 p = findHidePoint();
    brain->setGait(gaitRun);
    brain->seekTo(p, 1, 0.5f);
}

void HideAction::update() {
    AiBrain* b = brain;
    if (!b)
        return;
    // A body without an agent counts as standing, so it takes its stance and faces the threat at
    // once.
    const bool moving = b->getAgent().isValid() && b->getAgent()->isMoving();
    if (!moving) {
        b->setStance(1);
        b->lookAt(threat);
    }
    if (b->getMode() == brainZombie)
        return;
    const Ref<Object> enemy = b->chooseTarget(0.0f);
    // An enemy takes precedence over a glance, which is handled only when no target was chosen.
    if (enemy.isValid()) {
        b->shareEnemyWith(enemy);
        b->startAction(actionAttack, AttackInit(enemy, false, false, false, false, unlimitedTime));
        return;
    }
    if (b->isGlanceDue())
        reactToGlance(false, true);
}

bool HideAction::write(FileWriteStream& out) {
    writeObjectRef(out, threat);
    writeFlag(out, coverOption);
    writeFlag(out, keptFlag);
    return true;
}

bool HideAction::read(FileReadStream& in) {
    return readObjectRef(in, threat) && readFlag(in, coverOption) && readFlag(in, keptFlag);
}

// ---- cower ----

void CowerAction::init(const ActionInit& init) {
    threat = init.target;
    // With neither threat nor glance the body's own spot stands in, giving a zero distance that
    // bolt has to handle. A valid threat needs no position here, as update fetches it before use.
    if (threat.isNull())
        threatPosition = brain && brain->isGlanceDue() ? brain->takeGlance() : getBodyPosition();
}

void CowerAction::begin() {
    AiBrain* b = brain;
    if (!b)
        return;
    if (b->getAgent().isValid())
        b->getAgent()->clearSeekFailed();
    b->setMoveStyle(movePanic);
    crouch = randomCrouch();
    // The first decision comes within 0.8 s.
    startTimerAt(waitTimer, 4.0f - 0.8f * globalRandom.nextFloat());
    runTimer.start();
}

void CowerAction::update() {
    AiBrain* b = brain;
    if (!b)
        return;
    if (threat.isValid())
        threatPosition = threat->getPosition();
    // Counts from begin or the latest bolt, so cowering ends only after 20 seconds without a new
    // run.
    if (runTimer.elapsed() > 20.0f) {
        b->finishAction();
        return;
    }
    const Ref<AiEntity>& agent = b->getAgent();
    // A failed seek restarts the wait, holding back the next decision for 4 seconds. Otherwise the
    // timer runs on, and once past 4 seconds each update decides.
    if (agent.isValid() && agent->hasSeekFailed()) {
        agent->clearSeekFailed();
        waitTimer.start();
    }
    if (waitTimer.elapsed() < 4.0f)
        return;
    const Vector4 p = getBodyPosition();
    Vector4 d = threatPosition - p;
    d.w = 0.0f;
    const bool moving = agent.isValid() && agent->isMoving();
    // Read and cleared only after the wait above, so a hit taken during the wait still counts when
    // it ends.
    const bool wasStartled = startled != 0;
    startled = 0;
    const float keep = 30.0f + 20.0f * b->getTemperament();
    // A body already running keeps its course unless it was startled.
    if (moving) {
        if (wasStartled)
            bolt(p, d, keep);
        return;
    }
    const float flat2 = d.x * d.x + d.z * d.z;
    // 22500 is 150 squared. With a temperament of 0.5, keep is 40: a threat 35 away makes the body
    // bolt whatever testCover reports, one 60 away only if the spot is neither blocked nor near,
    // and one beyond 150 not by distance at all.
    if (flat2 < 22500.0f) {
        bool blocked = false, near = false;
        testCover(threatPosition, blocked, near);
        if ((!blocked && !near) || flat2 < keep * keep) {
            bolt(p, d, keep);
            return;
        }
    }
    if (wasStartled) {
        bolt(p, d, keep);
        return;
    }
    FireReceiver& fire = b->getFireReceiver();
    // Gunfire of threat class 1 or 2 near enough makes the body bolt.
    if (fire.getThreatClass() >= 1) {
        // Near means within 5 units, 25 being the square; the body then bolts with a chance of
        // 0.7. The level is cleared whether it goes or stays.
        const Vector4 pass = fire.getLastPassPoint() - p;
        const bool close = Vector4::dot(pass, pass) < 25.0f;
        const bool goes = close && globalRandom.nextFloat() < 0.7f;
        fire.clearLevel();
        if (goes) {
            bolt(p, d, keep);
            return;
        }
    }
    b->setStance(crouch);
    b->lookAt(threat);
}

// Here d points from the body to the threat, so the escape runs along its negative. Cover is
// sought first, and a straight run is the fallback.
void CowerAction::bolt(const Vector4& p, const Vector4& d, float minimum) {
    AiBrain* b = brain;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    Vector4 cover;
    PathFinder* grid = levelPathFinder();
    if (grid && grid->findCoverPoint(cover, p, threatPosition, p, 70.0f, false, std::max(length, minimum) + 10.0f,
                                     farAway, 0, false, true)) {
        b->seekTo(cover, 1, 0.5f);
    } else {
        // Straight away from the threat; a threat on the very spot gives no
        // direction, and the body runs along its own facing instead.
        Vector4 away(-d.x, -d.y, -d.z, 0.0f);
        float n = length;
        // Guards the division below against a near-zero length; the second test does the same for
        // a degenerate facing axis.
        if (n < 1e-4f) {
            const Ref<AiEntity>& agent = b->getAgent();
            away = agent.isValid() ? agent->getTransform().column(2) : Vector4(0.0f, 0.0f, 1.0f, 0.0f);
            away.w = 0.0f;
            n = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
            if (n < 1e-4f) {
                away = Vector4(0.0f, 0.0f, 1.0f, 0.0f);
                n = 1.0f;
            }
        }
        // Scales the direction to 75 units: for d = (3, 0, 4), n is 5 and s is 15, so the goal
        // lies at (-45, 0, -60) from the body.
        const float s = 75.0f / n;
        b->seekTo(Vector4(p.x + away.x * s, p.y + away.y * s, p.z + away.z * s, p.w), 0, 0.5f);
    }
    b->setStance(0);
    // Restarting this timer gives the new run its full 20 seconds before update ends the action.
    runTimer.start();
}

// A living attacker replaces the current threat, while a team alert only fills in a missing one.
// The bolt itself waits for update.
void CowerAction::onDamage(const DamageInfo& report) {
    startled = 1;
    crouch = randomCrouch();
    if (isLivingCharacter(report.attacker))
        threat = report.attacker->getHandle();
}

void CowerAction::onTeamAlert(const DamageInfo& report) {
    // One alert in four is ignored on average, leaving the state untouched.
    if (globalRandom.nextFloat() >= 0.75f)
        return;
    startled = 1;
    crouch = randomCrouch();
    if (threat.isNull() && isLivingCharacter(report.attacker))
        threat = report.attacker->getHandle();
}

bool CowerAction::write(FileWriteStream& out) {
    writeObjectRef(out, threat);
    writeVector(out, threatPosition);
    writeFlag(out, startled);
    writeFlag(out, crouch);
    writeTimer(out, waitTimer);
    writeTimer(out, runTimer);
    return true;
}

// Reading stops at the first value that fails, so the fields after it keep what they held.
bool CowerAction::read(FileReadStream& in) {
    return readObjectRef(in, threat) && readVector(in, threatPosition) && readFlag(in, startled) &&
           readFlag(in, crouch) && readTimer(in, waitTimer) && readTimer(in, runTimer);
}

} // namespace zv
