/*
 * Holds the factory table for the action kinds and the behaviour of two of them, keeping a place
 * in a formation and manning a mounted gun. The formation action turns its slot's order into a
 * mode on each update, runs that mode's entry steps once, then moves the body or works its weapon.
 * The turret action claims a gun, walks to it, mounts it and fires in bursts at what the vision
 * sensor sees. Both alter settings that belong to the brain, such as vision, stance or turn rate,
 * and put them back when they are left. After handing control to another action they return at
 * once, because they may no longer be the current one.
 */
#include "ai/Actions.h"

#include <cmath>

#include "ai/AiBrain.h"
#include "ai/AiConfig.h"
#include "ai/AiEntity.h"
#include "ai/FormationObject.h"
#include "ai/ObjectFinder.h"
#include "anim/AnimLogic.h"
#include "character/AnimatedCharacter.h"
#include "character/Character.h"
#include "character/NPC.h"
#include "core/ConsoleVariable.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "weapon/NPCWeapon.h"
#include "world/ItemObject.h"
#include "world/Object.h"

namespace zv {

// Indexed by ActionKind, so a factory's position must equal its kind's number: TurretAction stands
// at index 12, the value of actionTurret.
const ActionFactory actionFactories[actionKindCount] = {
    GuardAction::create,  AttackAction::create,    ReloadAction::create, RetreatAction::create,
    SeekAction::create,   FormationAction::create, FireAction::create,   GrenadeAction::create,
    MeleeAction::create,  LookAction::create,      FollowAction::create, WanderAction::create,
    TurretAction::create, HideAction::create,      CowerAction::create,
};

// ---- formation ----

namespace {

float muzzleFlashOdds = 0.06f;

NPC* npcOf(const AiBrain* brain) {
    return brain ? brain->getNpcBody() : nullptr;
}

// With up the odds are multiplied, so the default 0.06 turns 0.5 into 0.03; without it they are
// divided back to 0.5. A factor of 0 is skipped both ways because it could not be divided out
// again.
void scaleMuzzleFlash(AiBrain* brain, bool up) {
    Ref<NPCWeapon> weapon = brain->getWeapon();
    if (weapon.isNull() || muzzleFlashOdds == 0.0f)
        return;
    const float odds = weapon->getMuzzleFlashOdds();
    weapon->setMuzzleFlashOdds(up ? odds * muzzleFlashOdds : odds / muzzleFlashOdds);
}

} // namespace

Ref<ActionState> FormationAction::create(AiBrain* brain) {
    // The static local binds the console variable once, when the first formation action is made.
    static auto oddsVariable = bindConsoleVariable("ai.formation.muzzleflashodds", &muzzleFlashOdds);
    (void)oddsVariable;
    return makeAction<FormationAction>(brain);
}

// Also runs when a suspended formation resumes. Zeroing order makes the next update see the slot's
// order as new, so nextMode is worked out afresh from where the body now stands.
void FormationAction::begin() {
    brain->clearFormationTarget();
    order = 0;
    mode = 0;
    inPlace = 0;
    if (const Ref<AiEntity>& agent = brain->getAgent(); agent.isValid()) {
        agent->setAvoidsOccupiedCells(false);
        agent->setAvoids(false);
    }
    brain->getVision().setSkipLineTest(true);
    brain->setMoveStyle(moveFormation);
    scaleMuzzleFlash(brain, true);
}

// Reverses what begin set on the agent, the vision, the move style and the weapon, and stands the
// body up. Clearing moveTimer gives the next move its starting delay again.
void FormationAction::end() {
    orderTimer = GameTimer();
    pauseTimer = GameTimer();
    moveTimer = GameTimer();
    brain->setStance(0);
    brain->setMoveStyle(moveNormal);
    if (const Ref<AiEntity>& agent = brain->getAgent(); agent.isValid()) {
        agent->setAvoids(true);
        agent->setAvoidsOccupiedCells(true);
    }
    brain->getVision().setSkipLineTest(false);
    scaleMuzzleFlash(brain, false);
}

// Only a slot marked kneel changes the stance; other bodies keep the one they have. The comparison
// avoids setting a crouch that is already held.
void FormationAction::takeFiringStance() {
    AnimatedCharacter* body = brain->getNpc();
    FormationObject* formation = FormationObject::of(body);
    if (!formation)
        return;
    Ref<FormationSlot> slot = formation->slotOf(body);
    if (slot.isValid() && slot->kneel && brain->getStance() != 1)
        brain->setStance(1);
}

std::string FormationAction::getDebugText() const {
    return std::string("mode: ") + formationModeName(mode) + "\ndesire: " + formationModeName(order) + "\n";
}

// Runs in a fixed order: melee check, slot lookup, order to nextMode, entry steps, movement, then
// the work of the mode. A nextMode set in the last two parts takes effect only at the next update,
// where the entry steps run.
void FormationAction::update() {
    enemy = brain->chooseTarget(0.0f);
    const AiConfig& profile = profileOf(*brain);
    if (enemy.isValid() && flatDistanceSquared(enemy->getPosition()) < profile.MeleeDistance * profile.MeleeDistance) {
        // Pushed rather than started, so the formation is suspended and can resume after the
        // single strike.
        brain->pushAction(actionMelee, MeleeInit(enemy, true, false));
        return;
    }
    AnimatedCharacter* body = brain->getNpc();
    FormationObject* formation = FormationObject::of(body);
    Ref<FormationSlot> slot = formation ? formation->slotOf(body) : Ref<FormationSlot>();
    if (slot.isNull()) {
        brain->finishAction();
        return;
    }
    slotPosition = slot->world.column(3);
    // A point 1000 units ahead of the slot serves as the direction to look in when there is no
    // enemy.
    aimPoint = slotPosition + slot->world.column(2) * 1000.0f;
    const float d2 = flatDistanceSquared(slotPosition);
    // Within 3 units (9 is 3 squared) the body counts as being in its place.
    inPlace = d2 < 9.0f ? 1 : 0;

    // From 20 units on (400 is 20 squared) the slot's own order is overridden by a run to catch
    // up; a slot without a mode source reads as order 0.
    const std::int32_t newOrder =
        d2 < 400.0f ? (slot->modeSource ? static_cast<std::int32_t>(*slot->modeSource) : 0)
                    : static_cast<std::int32_t>(formationRun);
    // Acts only on a change of order. The modes below can therefore step on by themselves, such as
    // from fire to reload to halt, without being thrown back while the order stays the same.
    if (newOrder != order) {
        if (newOrder == formationNone) {
            nextMode = 0;
            brain->finishAction();
            return;
        }
        if (newOrder == formationFireAtWill)
            nextMode = inPlace ? formationAim : formationRun;
        else
            nextMode = inPlace ? newOrder : static_cast<std::int32_t>(formationRun);
        order = newOrder;
    }
    const bool fireAtWill = order == formationFireAtWill;
    // Completes an order to fire at will that came while the body was away: at 10 units it first
    // runs, and once within 3 units it switches to aiming.
    if (fireAtWill && inPlace && mode == formationRun)
        nextMode = formationAim;

    // Entry steps, run once per change of mode. orderTimer restarts for the modes that wait on it,
    // and clearing pauseTimer stops an old pause from counting towards the new one.
    if (nextMode != mode) {
        switch (nextMode) {
        case formationNone:
            brain->finishAction();
            return;
        case formationAim:
            orderTimer.start();
            pauseTimer = GameTimer();
            takeFiringStance();
            break;
        case formationFire:
        case formationReload:
            orderTimer.start();
            takeFiringStance();
            break;
        case formationPotShot:
            orderTimer.start();
            pauseTimer = GameTimer();
            break;
        default:
            // The remaining modes are not fired from a crouch, so a kneeling body stands up first.
            if (brain->getStance() == 1)
                brain->setStance(0);
            break;
        }
        mode = nextMode;
    }

    if (mode == formationWalk || mode == formationMarch || mode == formationRun) {
        // Started once and cleared only in end, so the delay of up to 1 s holds back the first
        // move and not later ones.
        if (!moveTimer.isRunning())
            moveTimer.start();
        if (moveTimer.elapsed() > brain->lerpByTemperament(0.0f, 1.0f)) {
            // Repeated on each update because the slot may have moved since the last one.
            brain->seekTo(slotPosition, 1, 0.5f);
            if (mode == formationRun || d2 > 400.0f)
                brain->setGait(3);
            else
                brain->setGait(mode == formationMarch ? 2 : 1);
            // Running under fire at will has about a 1 in 1000 chance per update of a pot shot. If
            // the body has reached its place by the next update, aiming takes precedence.
            if (fireAtWill && globalRandom.nextFloat() <= 0.001f)
                nextMode = formationPotShot;
        }
    } else {
        if (const Ref<AiEntity>& agent = brain->getAgent(); agent.isValid())
            agent->stopSeek();
        brain->setGait(0);
    }

    switch (mode) {
    case formationAim:
        brain->setFireTarget(enemy);
        if (isValidTarget(enemy))
            brain->lookAt(enemy);
        else
            brain->lookAtPoint(aimPoint);
        // While orderTimer runs, the body waits up to 0.7 s before flag 1 is set. Stopping the
        // timer marks that as done, and later updates take the branch below, where fire at will
        // sets the flag again after a pause of 0.4 to 1.3 s.
        if (orderTimer.isRunning()) {
            if (orderTimer.elapsed() > brain->lerpByTemperament(0.0f, 0.7f)) {
                brain->setActionFlags(1);
                orderTimer.stop();
            }
        } else if (fireAtWill) {
            if (!pauseTimer.isRunning())
                pauseTimer.start();
            else if (pauseTimer.elapsed() > brain->lerpByTemperament(0.4f, 1.3f))
                brain->setActionFlags(1);
        }
        brain->setGait(0);
        break;
    case formationFire:
        enemy = brain->chooseTarget(0.0f);
        brain->setActionFlags(1);
        if (isValidTarget(enemy))
            brain->lookAt(enemy);
        // Up to 1 s after entry the shot animation plays and the reload follows at the next
        // update, whose entry steps restart orderTimer.
        if (orderTimer.elapsed() >= brain->lerpByTemperament(0.0f, 1.0f)) {
            brain->playActionAnimation(1);
            nextMode = formationReload;
        }
        brain->setGait(0);
        break;
    case formationReload:
        // Two stages told apart by orderTimer: a wait of 0.4 to 1.2 s, then the reload animation,
        // which is watched until its state reports status 3. A missing state counts as still
        // playing.
        if (orderTimer.isRunning()) {
            if (orderTimer.elapsed() >= brain->lerpByTemperament(0.4f, 1.2f)) {
                brain->clearActionFlags(1);
                brain->playActionAnimation(5);
                orderTimer.stop();
            }
        } else if (Ref<AnimLogic> logic = body->getAnimLogic(); logic.isValid()) {
            AnimState* state = logic->getCurrentState(1);
            if (state && state->getStatus() == 3) {
                brain->setStance(0);
                nextMode = formationHalt;
            }
        } else {
            // Without an animation logic the reload is over at once.
            brain->setStance(0);
            nextMode = formationHalt;
        }
        break;
    case formationPotShot:
        // Three stages told apart by the timers: orderTimer running is the wait before the shot,
        // neither running starts the pause, and pauseTimer running is the pause before the run
        // goes on. The two waits add up to between 1.2 and 3.6 s.
        if (orderTimer.isRunning()) {
            if (orderTimer.elapsed() > brain->lerpByTemperament(0.5f, 1.6f)) {
                brain->setActionFlags(1);
                orderTimer.stop();
            }
        } else if (pauseTimer.isRunning()) {
            if (pauseTimer.elapsed() > brain->lerpByTemperament(0.7f, 2.0f))
                nextMode = formationRun;
        } else {
            pauseTimer.start();
        }
        break;
    default:
        break;
    }
}

// The modes are narrowed to 16 bits, which read must match. The three timers are not part of the
// record.
bool FormationAction::write(FileWriteStream& out) {
    writeObjectRef(out, enemy);
    writeVector3(out, aimPoint);
    writeVector3(out, slotPosition);
    writeValue(out, reserved[0]);
    writeValue(out, reserved[1]);
    writeFlag(out, inPlace);
    for (std::int32_t v : {mode, nextMode, order})
        writeValue(out, static_cast<std::int16_t>(v));
    return true;
}

bool FormationAction::read(FileReadStream& in) {
    // The modes go through locals, so a short file leaves mode, nextMode and order unchanged,
    // though fields read earlier may already be replaced.
    std::int16_t modes[3] = {};
    if (!readObjectRef(in, enemy) || !readVector3(in, aimPoint) || !readVector3(in, slotPosition) ||
        !readValue(in, reserved[0]) || !readValue(in, reserved[1]) || !readFlag(in, inPlace) ||
        !readValue(in, modes[0]) || !readValue(in, modes[1]) || !readValue(in, modes[2]))
        return false;
    mode = modes[0];
    nextMode = modes[1];
    order = modes[2];
    return true;
}

// ---- turret ----

namespace {

constexpr ObjectKind itemKind = 14;

// Gives null for an empty reference, another kind of object or an item that is not an ItemObject,
// so callers need only one test.
ItemObject* gunOf(const Ref<Object>& turret) {
    return turret.isValid() && turret->getKind() == itemKind ? dynamic_cast<ItemObject*>(turret.get()) : nullptr;
}

Vector4 forwardOf(const Object& object) {
    Vector4 f = object.getTransform().column(2);
    f.w = 0.0f;
    return f;
}

Vector4 unitTowards(const Vector4& from, const Vector4& to) {
    Vector4 d = to - from;
    d.w = 0.0f;
    const float length = d.length();
    // Equal points give the zero vector instead of a division by zero; its dot product with a
    // direction is 0, which update treats as outside the gun's front.
    return length > 0.0f ? d / length : d;
}

} // namespace

void TurretAction::begin() {
    ItemObject* gun = gunOf(turret);
    NPC* npc = npcOf(brain);
    if (!gun || !npc || gun->getUser().isValid()) {
        brain->finishAction();
        return;
    }
    // Looks for NPCs within 7 units of the gun. The action goes on only when the list is empty or
    // holds this body alone; a second NPC nearby makes it give up.
    ObjectFinder crowd;
    crowd.getFilter().center = gun;
    crowd.getFilter().range = 7.0f;
    crowd.getFilter().charactersOnly = 1;
    crowd.getFilter().collectAll = 1;
    crowd.getFilter().includeSelf = 1;
    crowd.getFilter().kindMask = 1ull << npcObjectKind;
    crowd.update(true, nullptr);
    const ObjectFinderResults& found = crowd.getResults();
    if (found.list.size() > 1 || (found.list.size() == 1 && found.list[0].get() != npc)) {
        brain->finishAction();
        return;
    }
    // Claimed before the walk starts, so another body's begin finds a user and gives up. update
    // keeps checking that the claim is still this NPC's.
    gun->setUser(npc->getHandle());
    // A body already on this gun skips both the walk and the mounting steps in update.
    if (npc->getMountedGun() == turret) {
        phase = 1;
    } else {
        phase = 0;
        brain->moveToObject(turret, 1);
        brain->setGait(3);
    }
}

// Takes the brain's own choice on each call and adds a wider search of 50 units at most once every
// 2.5 s, the first one at once. An earlier target stays when neither finds anything.
void TurretAction::findTarget() {
    if (Ref<Object> enemy = brain->chooseTarget(0.0f); enemy.isValid())
        target = enemy;
    if (scanTimer.isRunning() && scanTimer.elapsed() <= 2.5f)
        return;
    scanTimer.start();
    NPC* npc = npcOf(brain);
    if (!npc)
        return;
    ObjectFinder finder;
    finder.getFilter().center = npc;
    finder.getFilter().range = 50.0f;
    finder.getFilter().charactersOnly = 1;
    finder.getFilter().enemiesOnly = 1;
    finder.getFilter().kindMask = (1ull << npcObjectKind) | (1ull << playerObjectKind);
    finder.update(true, nullptr);
    const ObjectFinderResults& found = finder.getResults();
    if (found.nearest.isNull())
        return;
    // The found enemy replaces the target only when it is strictly closer: 20 units beats 30,
    // while a tie keeps the present one.
    if (target.isValid() && flatDistanceSquared(target->getPosition()) <= flatDistanceSquared(found.nearest->getPosition()))
        return;
    target = found.nearest;
    brain->noteEnemy(target, true);
}

void TurretAction::update() {
    ItemObject* gun = gunOf(turret);
    NPC* npc = npcOf(brain);
    if (!gun || !npc || gun->getUser().get() != npc) {
        brain->finishAction();
        return;
    }
    findTarget();
    const AiConfig& profile = profileOf(*brain);
    const Vector4 body = getBodyPosition();
    // Reasons to leave the gun, which a brain in zombie mode ignores. They use startAction, so the
    // turret action is stopped and its stop dismounts the body.
    if (brain->getMode() != brainZombie) {
        const Vector4 forward = forwardOf(*turret);
        if (target.isValid()) {
            const Vector4 d = target->getPosition() - body;
            if (d.lengthSquared() < profile.MeleeChargeDistance * profile.MeleeChargeDistance) {
                brain->startAction(actionMelee, MeleeInit(target, false, false));
                return;
            }
            // A dot product of 0.3 is about 72.5 degrees off the gun's forward axis. A target
            // straight ahead gives 1 and stays a gun target; one directly to the side gives 0 and
            // is attacked on foot.
            if (Vector4::dot(forward, unitTowards(body, target->getPosition())) <= 0.3f) {
                brain->startAction(actionAttack, AttackInit(target, false, false, false, false, unlimitedTime));
                return;
            }
        } else if (brain->isGlanceDue()) {
            const Vector4 g = brain->takeGlance();
            if (Vector4::dot(forward, unitTowards(body, g)) <= 0.3f) {
                brain->startAction(actionLook, LookInit(Ref<Object>(), g, 1, 4.0f, unlimitedTime));
                return;
            }
        }
    }
    if (phase == 0) {
        // Within 5 units of the gun the body mounts it. Changing phase first makes these steps run
        // once, which matters because the sight distance is multiplied: 40 becomes 68 and would
        // grow again on a second pass.
        if (flatDistanceSquared(turret->getPosition()) < 25.0f) {
            phase = 1;
            npc->setMountedGun(turret);
            if (const Ref<AiEntity>& agent = brain->getAgent(); agent.isValid())
                agent->stop();
            brain->forgetTargets();
            VisionSensor& vision = brain->getVision();
            vision.setFov(75.0f);
            vision.setDistance(1.7f * vision.getDistance());
            brain->setTurnRate(0.0f);
            brain->setActionFlags(1);
        }
        return;
    }
    // Waits for a target, then falls through to the firing code in the same update. In zombie mode
    // this phase is never left for the next.
    if (phase == 1) {
        if (target.isValid() && brain->getMode() != brainZombie)
            phase = 2;
        if (phase == 1)
            return;
    }
    if (!shotTimer.isRunning())
        shotTimer.start();
    if (!aimTimer.isRunning())
        aimTimer.start();
    Ref<NPCWeapon> weapon = brain->getWeapon();
    const float interval = weapon.isValid() ? weapon->getShotInterval() : 0.15f;
    // Both waits must pass before a shot: the weapon's interval, or 0.15 s without a weapon, and
    // half the profile's longest aim time.
    const float aimTime = profile.AttackAimTimeMax * 0.5f;
    if (!(shotTimer.elapsed() > interval && aimTimer.elapsed() > aimTime))
        return;
    VisionSensor& vision = brain->getVision();
    // Sight is refreshed right before firing, and the shot goes at what the sensor sees, which
    // need not be target. Seeing nothing returns to waiting.
    vision.update(true, false);
    if (vision.getSeen().isNull()) {
        phase = 1;
        return;
    }
    shotTimer.start();
    brain->setFireTarget(vision.getSeen());
    brain->playActionAnimation(2);
    if (weapon.isNull())
        return;
    // Counts the shots of a burst. Once the burst is over the count returns to 0, and stopping
    // aimTimer makes the next update start the aiming wait again, while shots within a burst wait
    // only for the interval.
    ++shots;
    const std::int32_t b = weapon->getBurstMin();
    const std::int32_t B = weapon->getBurstMax();
    if (b != B && b + brain->pickVariant(static_cast<std::uint16_t>(B - b)) >= shots)
        return;
    shots = 0;
    aimTimer.stop();
}

// Undoes the mounting. Turn rate and vision come from the profile and not from remembered values,
// so other changes made to them in the meantime are dropped too. The brain's settings are restored
// even when there is no NPC body.
void TurretAction::stop() {
    if (NPC* npc = npcOf(brain))
        npc->setMountedGun(Ref<Object>());
    const AiConfig& profile = profileOf(*brain);
    brain->setTurnRate(profile.MoveTurnSpeed);
    brain->getVision().setFov(profile.VisionFOV);
    brain->getVision().setDistance(profile.VisionDistance);
    brain->clearActionFlags(1);
}

// Only the gun is stored, by name; phase, target, timers and shot count are not.
bool TurretAction::write(FileWriteStream& out) {
    writeObjectRef(out, turret);
    return true;
}

bool TurretAction::read(FileReadStream& in) {
    return readObjectRef(in, turret);
}

} // namespace zv
