/*
 * Runs a soldier's idle watch, its bursts of fire and its grenade throws as actions that the brain
 * begins and then updates. The guard polls for an enemy first and for a point to investigate
 * second, and hands over by starting another action on the brain. Firing moves through aiming,
 * shooting and waiting between shots, with two timers telling the stages apart; the shot goes out
 * through a gesture, so the target is given to the brain beforehand. The throw follows a single
 * timer from wind-up to release.
 */
#include "ai/FireActions.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ai/AiBrain.h"
#include "ai/PathFinder.h"
#include "ai/SoldierBrain.h"
#include "anim/AnimLogic.h"
#include "character/AnimatedCharacter.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "sound/SoundEffect.h"
#include "weapon/NPCWeapon.h"
#include "world/Level.h"
#include "world/Object.h"

namespace zv {

namespace {

// Firing raises one of these three flags, picked at random for bodies that shoot sideways, so
// testing and clearing go by the whole set.
constexpr std::uint16_t aimingFlags = actionFlagAiming | actionFlagAimLeft | actionFlagAimRight;

// Targets this far away get the profile's longest aim.
constexpr float fullAimDistance = 160.0f;
// Grenades: shown in the hand after 0.5 s, let go after 1.3 s crouched or
// 2.1 s otherwise, the action done 0.8 s into the throw (in practice the
// tick after the release).
constexpr float grenadeShowTime = 0.5f;
constexpr float grenadeReleaseCrouched = 1.3f;
constexpr float grenadeReleaseStanding = 2.1f;
constexpr float grenadeDoneTime = 0.8f;

// A heard point this near (55 units) that the body cannot see is walked to.
constexpr float walkToHeardSquared = 3025.0f;

} // namespace

// ---- guard ----

void GuardAction::begin() {
    AiBrain* b = brain;
    if (!b)
        return;
    calmTimer.start();
    b->clearActionFlags(actionFlagAiming);
    b->stopMoving();
    if (AnimatedCharacter* body = b->getNpc())
        body->voice.setChatter(1);
    // Notes what there is to undo: the calming down in update() restores the stance and the move
    // style once and clears these flags.
    restoreMoveStyle = flagByte(b->getMoveStyle() != moveNormal);
    restoreStance = flagByte(b->getStance() != 0);
    // Cells marked for strolling make a guard wander about.
    if (PathFinder* grid = levelPathFinder()) {
        const std::uint8_t* flags = grid->getCellFlags(getBodyPosition());
        if (flags && (*flags & 0x40))
            b->startAction(actionWander, WanderInit(Ref<Object>(), 100.0f, 1, 4.0f, 7.0f));
    }
}

void GuardAction::end() {
    if (brain && brain->getNpc())
        brain->getNpc()->voice.setChatter(0);
}

void GuardAction::update() {
    AiBrain* b = brain;
    if (!b)
        return;
    // Calm down: after 8 to 15 seconds (by temperament) the body stands and
    // moves normally again.
    if (calmTimer.isRunning() && calmTimer.elapsed() > b->lerpByTemperament(8.0f, 15.0f)) {
        if (restoreStance) {
            b->setStance(0);
            restoreStance = 0;
        }
        if (restoreMoveStyle) {
            b->setMoveStyle(moveNormal);
            restoreMoveStyle = 0;
        }
        calmTimer.stop();
    }
    const std::uint16_t mode = b->getMode();
    if (mode == brainZombie)
        return;
    // A warden does not start an attack: it takes up a pending glance first and otherwise strikes
    // at an enemy within melee reach.
    if (mode == brainWarden) {
        if (b->isGlanceDue()) {
            b->resetMode();
            b->startAction(actionLook, LookInit(Ref<Object>(), b->takeGlance(), 1, 3.0f, unlimitedTime));
            return;
        }
        const Ref<Object> enemy = b->chooseTarget(0.0f);
        const float reach = profileOf(*b).MeleeDistance;
        if (enemy.isValid() && flatDistanceSquared(enemy->getPosition()) < reach * reach)
            b->startAction(actionMelee, MeleeInit(enemy, true, false));
        return;
    }
    const Ref<Object> enemy = b->chooseTarget(0.0f);
    if (enemy.isValid()) {
        b->shareEnemyWith(enemy);
        b->startAction(actionAttack, AttackInit(enemy, false, false, false, false, unlimitedTime));
        return;
    }
    if (b->isGlanceDue())
        investigate();
}

void GuardAction::investigate() {
    AiBrain* b = brain;
    const Vector4 point = b->takeGlance();
    b->getVision().setRangeBoost(1.5f, 15.0f);
    if (globalRandom.nextFloat() < 0.4f)
        b->playActionAnimation(gestureFlinch);
    else
        b->setStance(1);
    b->setMoveStyle(moveCombat);
    const float v = b->getVision().getVisibleDistance();
    const float w = distanceSquared(point);
    const std::uint16_t mode = b->getMode();
    // v is a distance and w a squared one. Outside the strategy and defensive modes, with a
    // visible distance of 60, a hidden point 50 units off (2500 against 3600 and 3025) is walked
    // to, one 58 off (3364) is looked at, and one 70 off (4900) falls through to the search for
    // cover.
    if (v * v > w) {
        if (mode != brainStrategy && mode != brainDefensive && w < walkToHeardSquared &&
            !b->getVision().canSeePoint(point)) {
            b->setGait(gaitWalk);
            b->seekTo(point, 0, 0.5f);
            return;
        }
        b->startAction(actionLook, LookInit(Ref<Object>(), point, 1, 5.0f, unlimitedTime));
        return;
    }
    if (mode == brainStrategy) {
        b->startAction(actionLook, LookInit(Ref<Object>(), point, 1, 5.0f, unlimitedTime));
        return;
    }
    // Too far to see: get out of its way.
    const Vector4 here = getBodyPosition();
    Vector4 cover;
    PathFinder* grid = levelPathFinder();
    // Without a grid or a cover point the body runs to a random spot up to 40 units away at its
    // own height, so it moves in either case.
    if (!grid || !grid->findCoverPoint(cover, here, point, here, 65.0f, false, 15.0f,
                                       std::numeric_limits<float>::infinity(), 0, false, true)) {
        float dx = 0.0f, dz = 0.0f;
        Random::pointInDisc(40.0f, dx, dz);
        cover = Vector4(here.x + dx, here.y, here.z + dz, here.w);
    }
    b->seekTo(cover, 0, 0.5f);
    b->setGait(gaitRun);
    calmTimer.start();
}

// A hit tells where it came from, so the guard crouches and looks there without choosing a target
// first; glanceTeam() gets the same point.
void GuardAction::onDamage(const DamageInfo& report) {
    AiBrain* b = brain;
    if (!b || b->getMode() == brainZombie)
        return;
    b->setMoveStyle(moveCombat);
    b->setStance(1);
    const Vector4 from = report.sourcePosition;
    b->startAction(actionLook, LookInit(Ref<Object>(), from, 1, 5.0f, unlimitedTime));
    b->glanceTeam(from);
}

// ---- fire ----

Ref<NPCWeapon> FireAction::weapon() const {
    if (!brain)
        return {};
    return useSecondary ? brain->getSecondaryWeapon() : brain->getWeapon();
}

void FireAction::init(const ActionInit& init) {
    const FireInit r = recordOf<FireInit>(init);
    target = r.target;
    reloadWhenEmpty = r.reloadWhenEmpty;
    zeroFlag = r.zeroFlag;
    oneShotOneKill = r.oneShotOneKill;
    useSecondary = r.useSecondary;
    fireOnTheMove = r.fireOnTheMove;
}

void FireAction::reset() {
    if (!fireOnTheMove)
        ActionState::reset();
}

void FireAction::begin() {
    AiBrain* b = brain;
    if (!b)
        return;
    if (!fireOnTheMove)
        b->lookAt(target);
    const AiConfig& profile = profileOf(*b);
    aimTime = profile.AttackAimTimeMin;
    // Aim time grows with distance, varied by a factor of 0.8 to 1.2 and capped at the longest. At
    // 80 units the share is 0.4 to 0.6, so a profile range of 1 to 2 s gives 1.4 to 1.6 s; from
    // 200 units on the cap holds whatever the roll.
    if (target.isValid()) {
        const float j = std::min(1.0f, distance(target->getPosition()) / fullAimDistance *
                                           (0.8f + 0.4f * globalRandom.nextFloat()));
        aimTime = profile.AttackAimTimeMin + (profile.AttackAimTimeMax - profile.AttackAimTimeMin) * j;
    }
    // Taken before the flags are raised below, as stop() uses it to leave alone an aim that was
    // there already.
    wasAiming = flagByte((b->getActionFlags() & aimingFlags) != 0);
    shotsFired = 0;
    const AnimatedCharacter* body = b->getNpc();
    if (body && body->description.shootsSideways) {
        static constexpr std::uint16_t sides[3] = {actionFlagAiming, actionFlagAimLeft, actionFlagAimRight};
        b->setActionFlags(sides[globalRandom.rangeInt(0, 2)]);
    } else {
        b->setActionFlags(actionFlagAiming);
    }
    burstLength = 0;
    const Ref<NPCWeapon> gun = weapon();
    if (gun.isValid()) {
        const std::int32_t lo = gun->getBurstMin();
        const std::int32_t hi = gun->getBurstMax();
        // Both ends are included: 3 to 5 rounds gives 3 plus 0, 1 or 2.
        const std::int32_t n = lo == hi ? lo : lo + globalRandom.rangeInt(0, hi - lo);
        burstLength = static_cast<std::uint16_t>(std::clamp<std::int32_t>(n, 0, 0xffff));
        if (const Ref<SoundEffect> ready = gun->getStartSound(); ready.isValid()) {
            ready->setPosition(getBodyPosition());
            ready->play();
        }
    }
}

void FireAction::update() {
    AiBrain* b = brain;
    if (!b)
        return;
    // A standing shooter must face the target with animation layer 0 idle. Losing either clears
    // the aim timer, so the aim before a first shot starts from zero again.
    if (!fireOnTheMove) {
        const AnimatedCharacter* body = b->getNpc();
        const bool settled = !body || body->getAnimLogic().isNull() || body->getAnimLogic()->isLayerIdle(0);
        if (!b->isFacingTarget(target) || !settled) {
            b->lookAt(target);
            aimTimer = GameTimer();
            return;
        }
    }
    if (!aimTimer.isRunning())
        aimTimer.start();
    const Ref<NPCWeapon> gun = weapon();
    if (gun.isNull()) {
        b->finishAction();
        return;
    }
    // A running shot timer means a shot has gone out. The burst length is tested here, after a
    // shot, so even a length of 0 fires once.
    if (shotTimer.isRunning()) {
        const bool recock = gun->needsRecock();
        if (!gun->isMagazineEmpty() && !recock) {
            if (shotsFired >= burstLength) {
                b->finishAction();
                return;
            }
            // Stopping the timer lets the next update fire; this one still returns.
            if (shotTimer.elapsed() >= gun->getShotInterval())
                shotTimer.stop();
            return;
        }
        if (!reloadWhenEmpty && !recock) {
            // Out of rounds: the attack chooses its own reload.
            b->finishAction();
            return;
        }
        // Here the magazine is empty or the weapon needs recocking; when both hold, recocking
        // wins.
        const bool empty = !recock;
        b->startAction(actionReload, ReloadInit(Ref<Object>(), empty, 0.75f, empty, false));
        return;
    }
    // The aim time holds back the first shot of the burst; later ones are paced by the shot
    // interval.
    if (shotsFired == 0 && aimTimer.elapsed() < aimTime)
        return;
    b->setFireTarget(target);
    ++shotsFired;
    const std::uint16_t gesture =
        useSecondary ? gestureFireSecondary : (oneShotOneKill ? gestureFireFlagged : gestureFire);
    b->waitForAnimation(b->playActionAnimation(gesture), false);
    if (shotsFired == 1)
        gun->beginBurst();
    shotTimer.start();
}

void FireAction::end() {
    aimTimer = GameTimer();
    shotTimer = GameTimer();
    shotsFired = 0;
    burstLength = 0;
    if (const Ref<NPCWeapon> gun = weapon(); gun.isValid())
        gun->endBurst();
}

// end() keeps the aiming flags, so a burst that ends leaves the body in its aim; stop() lowers
// them as well, unless they were up before the burst.
void FireAction::stop() {
    end();
    if (!wasAiming && brain)
        brain->clearActionFlags(aimingFlags);
}

bool FireAction::write(FileWriteStream& out) {
    writeObjectRef(out, target);
    for (std::uint8_t f : {reloadWhenEmpty, zeroFlag, oneShotOneKill, wasAiming})
        writeFlag(out, f);
    return true;
}

// Reads the fields in the order write() puts them. The timers are not stored, so they are cleared
// and update() begins with aiming.
bool FireAction::read(FileReadStream& in) {
    aimTimer = GameTimer();
    shotTimer = GameTimer();
    shotsFired = 0;
    return readObjectRef(in, target) && readFlag(in, reloadWhenEmpty) && readFlag(in, zeroFlag) &&
           readFlag(in, oneShotOneKill) && readFlag(in, wasAiming);
}

// ---- grenade ----

void GrenadeAction::begin() {
    if (!brain)
        return;
    brain->clearActionFlags(aimingFlags);
    brain->playActionAnimation(gestureGrenade);
    throwTimer.start();
    thrown = 0;
}

void GrenadeAction::update() {
    AiBrain* b = brain;
    if (!b)
        return;
    // A throw read back from a saved game starts over.
    if (!throwTimer.isRunning())
        throwTimer.start();
    const float elapsed = throwTimer.elapsed();
    if (thrown) {
        if (elapsed > grenadeDoneTime)
            b->finishAction();
        return;
    }
    // The stance is read anew on each update until the release: at 1.5 s a crouched body lets go
    // while a standing one waits.
    const float release = b->getStance() == 1 ? grenadeReleaseCrouched : grenadeReleaseStanding;
    if (elapsed > grenadeShowTime)
        b->showGrenadeProp();
    if (elapsed > release) {
        b->setFireTarget(target);
        b->throwGrenade(target);
        thrown = 1;
    }
}

bool GrenadeAction::write(FileWriteStream& out) {
    writeObjectRef(out, target);
    return true;
}

bool GrenadeAction::read(FileReadStream& in) {
    return readObjectRef(in, target);
}

} // namespace zv
