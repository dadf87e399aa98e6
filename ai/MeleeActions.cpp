/*
 * Drives two short brain states: one walks up to a target and hits it, the other plays a reload or
 * cocking gesture. In both, init() copies the request and must come before begin(), which reads
 * it; update() then takes one decision per call, and end() puts the body back. Gestures are
 * started once and their AnimState kept, so that later updates can wait for them to finish. A
 * reload may push a melee on top of itself when an enemy is within reach, and an armed melee may
 * hand over to the fire action.
 */
#include "ai/MeleeActions.h"

#include "ai/AiBrain.h"
#include "ai/PathFinder.h"
#include "ai/SoldierBrain.h"
#include "character/Character.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "world/Level.h"
#include "world/Object.h"

namespace zv {

namespace {

// An armed attacker gives up on closing in after this long.
constexpr float chaseTime = 3.0f;
// A reload that never ends its gesture is over after this long.
constexpr float longestReload = 10.0f;

} // namespace

// ---- melee ----

void MeleeAction::init(const ActionInit& init) {
    const MeleeInit r = recordOf<MeleeInit>(init);
    target = r.target;
    once = r.once;
    persist = r.persist;
}

void MeleeAction::begin() {
    struck = 0;
    blow = nullptr;
    // A null target is logged but does not stop the setup; update() tests the target again before
    // using it.
    if (target.isNull())
        errorLog.write("Invalid melee target passed to MeleeAction!\n");
    AiBrain* b = brain;
    if (!b)
        return;
    if (const Ref<AiEntity>& agent = b->getAgent(); agent.isValid()) {
        agent->setFacesMotion(false);
        agent->lookAtObject(target, false);
    }
    b->setStance(0);
    if (target.isValid() && (target->getKind() == npcKind || target->getKind() == playerKind))
        b->storeMeleeTarget(target);
    chaseTimer.start();
}

// Keeps the gesture's state in blow for update() to wait on. struck stays set until the next
// begin(), which is what holds a once request to a single blow.
void MeleeAction::strike() {
    AiBrain* b = brain;
    blow = b->playActionAnimation(gestureMelee);
    b->setPendingBark(barkGrunt);
    b->setGait(gaitStop);
    b->startMeleeStrike();
    struck = 1;
}

void MeleeAction::closeIn() {
    brain->moveToObject(target, 0);
}

void MeleeAction::switchToFire() {
    brain->startAction(actionFire, FireInit(target, true, false, false, false, false));
}

void MeleeAction::update() {
    AiBrain* b = brain;
    if (!b)
        return;
    if (!isValidTarget(target)) {
        b->finishAction();
        return;
    }
    const AiConfig& profile = profileOf(*b);
    const std::uint16_t mode = b->getMode();
    const bool mayShoot = mode != brainWarden && mode != brainZombie;
    const bool armed = mayShoot && b->getWeapon().isValid();
    const Ref<AiEntity> agent = b->getAgent();
    // Tested before the wait on blow, so an armed body can leave for gunfire even in mid-swing.
    // With a charge distance of 5, a remaining path longer than 10 is enough, however short the
    // chase has been.
    if (armed && (chaseTimer.elapsed() > chaseTime ||
                  (agent.isValid() && agent->getRemainingPathLength() > 2.0f * profile.MeleeChargeDistance))) {
        switchToFire();
        return;
    }
    // Nothing else is decided while a blow plays. The update that finds it stopped only clears the
    // pointer; the following one chooses the next step.
    if (blow) {
        if (b->isAnimStopped(blow))
            blow = nullptr;
        return;
    }
    const float d2 = distanceSquared(target->getPosition());
    if (d2 < profile.MeleeDistance * profile.MeleeDistance && (!struck || !once)) {
        strike();
        return;
    }
    // The factor 4 on the square means twice the distance: a charge distance of 5 gives 25, so the
    // chase ends once d2 reaches 100, a target 10 away. Without persist, a target out of reach
    // ends the action at once.
    const float charge2 = profile.MeleeChargeDistance * profile.MeleeChargeDistance;
    if (!persist || d2 >= 4.0f * charge2 || (once && struck))
        b->finishAction();
    else
        closeIn();
    if (mayShoot && agent.isValid() && agent->hasSeekFailed())
        switchToFire();
}

// Undoes what begin() set on the brain and agent: the stored melee target is cleared and the body
// faces its motion again.
void MeleeAction::end() {
    chaseTimer.stop();
    if (!brain)
        return;
    brain->storeMeleeTarget(Ref<Object>());
    if (brain->getAgent().isValid())
        brain->getAgent()->setFacesMotion(true);
}

std::string MeleeAction::getDebugText() const {
    std::string text;
    text += "hastarget?: ";
    text += target.isValid() ? "1" : "0";
    text += "\nonce?: ";
    text += once ? "1" : "0";
    text += "\npersist?: ";
    text += persist ? "1" : "0";
    text += "\n";
    return text;
}

// struck, blow and chaseTimer are not written, since begin() sets all three afresh.
bool MeleeAction::write(FileWriteStream& out) {
    writeObjectRef(out, target);
    writeFlag(out, once);
    writeFlag(out, persist);
    return true;
}

bool MeleeAction::read(FileReadStream& in) {
    return readObjectRef(in, target) && readFlag(in, once) && readFlag(in, persist);
}

// ---- reload ----

void ReloadAction::init(const ActionInit& init) {
    settings = recordOf<ReloadInit>(init);
    threat = settings.target;
}

// When no cover is asked for or found, the body gets no move order, so nothing here delays the
// gesture.
void ReloadAction::begin() {
    AiBrain* b = brain;
    if (!b || !settings.takeCover)
        return;
    const Ref<Object> from = threat.isValid() ? threat : b->chooseTarget(0.0f);
    Vector4 point;
    if (from.isValid() && findReloadCover(from->getPosition(), point)) {
        b->setGait(gaitRun);
        b->seekTo(point, 0, 0.5f);
    }
}

bool ReloadAction::findReloadCover(const Vector4& threatPosition, Vector4& point) {
    const float wait = brain->lerpByTemperament(30.0f, 45.0f);
    if (coverTimer.isRunning() && coverTimer.elapsed() <= wait)
        return false;
    // Started before the search, so a failed search, or a level without a grid, uses up the wait
    // as well. end() leaves this timer alone, unlike reloadTimer.
    coverTimer.start();
    Level* level = currentLevelPointer();
    PathFinder* grid = level ? level->pathFinder.get() : nullptr;
    if (!grid)
        return false;
    const Vector4 here = getBodyPosition();
    const Ref<AiEntity>& agent = brain->getAgent();
    const std::uint16_t team = agent.isValid() ? agent->getTeam() : 0;
    return grid->findCoverPoint(point, here, threatPosition, here, 50.0f, false, 15.0f, 1000000.0f, team, false,
                                false);
}

// update() calls this each time it gets that far; the running timer makes every call after the
// first a no-op until end() resets it.
void ReloadAction::startReload() {
    if (reloadTimer.isRunning())
        return;
    AiBrain* b = brain;
    b->stopMoving();
    reloadTimer.start();
    if (settings.reload) {
        const bool standing = b->getStance() == 0;
        // Records that the body was standing, whether or not the draw below makes it kneel, so
        // end() sets stance 0 in both cases. With odds of 0.3, a draw of 0.2 kneels and one of 0.7
        // does not.
        knelt = flagByte(standing);
        if (standing && globalRandom.nextScaled(1.0f) <= settings.kneelOdds)
            b->setStance(1);
        gesture = b->playActionAnimation(gestureReload);
        b->setPendingBark(barkReload);
    } else {
        knelt = 0;
        gesture = b->playActionAnimation(gestureCock);
    }
}

void ReloadAction::update() {
    AiBrain* b = brain;
    if (!b)
        return;
    // Checked ahead of moving and reloading, so an enemy within reach is struck even on the way to
    // cover. The chosen enemy also replaces the threat given at init().
    if (settings.melee) {
        const Ref<Object> enemy = b->chooseTarget(0.0f);
        if (enemy.isValid()) {
            threat = enemy;
            const float reach = profileOf(*b).MeleeDistance;
            if (distanceSquared(enemy->getPosition()) < reach * reach) {
                // One blow, then the reload goes on.
                b->pushAction(actionMelee, MeleeInit(threat, true, false));
                return;
            }
        }
    }
    // The gesture waits until the run to cover is over, because startReload() stops all movement.
    if (settings.takeCover && b->getAgent().isValid() && b->getAgent()->isMoving())
        return;
    startReload();
    if (b->isAnimPlaying(gesture) && reloadTimer.elapsed() < longestReload)
        return;
    b->finishAction();
}

void ReloadAction::end() {
    // Only a body that stood when the reload began is raised; one already in another stance keeps
    // it.
    if (knelt && brain)
        brain->setStance(0);
    knelt = 0;
    reloadTimer = GameTimer();
    gesture = nullptr;
}

bool ReloadAction::write(FileWriteStream& out) {
    writeObjectRef(out, threat);
    for (std::uint8_t f : {settings.reload, settings.melee, settings.takeCover})
        writeFlag(out, f);
    writeValue(out, settings.kneelOdds);
    return true;
}

// Fields must be read in the order write() puts them out. The chain stops at the first failed
// read, leaving the later fields as they were.
bool ReloadAction::read(FileReadStream& in) {
    return readObjectRef(in, threat) && readFlag(in, settings.reload) && readFlag(in, settings.melee) &&
           readFlag(in, settings.takeCover) && readValue(in, settings.kneelOdds);
}

} // namespace zv
