/*
 * Runs four attack behaviours as small state machines driven by update(). An update picks or
 * checks the target, runs the entry steps of a newly entered phase once, and then acts on the
 * phase and may choose the next one. Such a choice normally takes effect at the following update,
 * because entering() compares phase with enteredPhase before the phase logic runs. Movement goes
 * through the brain's seek calls, while most shots, reloads and melee blows are pushed on the
 * brain as actions of their own. Timers spread out the sight tests and attacks, and the write and
 * read pairs must keep the same field order.
 */
#include "ai/SpecialAttacks.h"

#include <cmath>
#include <limits>

#include "ai/ActionFlags.h"
#include "ai/AiBrain.h"
#include "ai/AttackHelpers.h"
#include "ai/PathFinder.h"
#include "character/AnimatedCharacter.h"
#include "character/Player.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "effects/Impacts.h"
#include "world/Level.h"
#include "world/Object.h"

namespace zv {

namespace {

void setChatter(AiBrain& brain, std::int16_t state) {
    if (AnimatedCharacter* body = brain.getNpc())
        body->voice.setChatter(state);
}

// The actions that switch this off must switch it on again when they end, or the agent keeps the
// setting after the attack.
void facesMotion(AiBrain& brain, bool on) {
    if (brain.getAgent().isValid())
        brain.getAgent()->setFacesMotion(on);
}

// A missing agent counts as not moving, so code that seeks again on a stop also does so without an
// agent.
bool agentMoving(const AiBrain& brain) {
    return brain.getAgent().isValid() && brain.getAgent()->isMoving();
}

// Drops the height and w before normalizing, so slopes do not shorten the horizontal part and dot
// products of two results compare headings only.
Vector4 flatUnit(Vector4 v) {
    v.y = 0.0f;
    v.w = 0.0f;
    v.normalize();
    return v;
}

// Enters the phase's entry steps once: true on the first update in it.
bool entering(ActionState& action) {
    // Setting enteredPhase to -1 makes the entry steps run again even when phase itself keeps its
    // value.
    if (action.phase == action.enteredPhase)
        return false;
    action.enteredPhase = action.phase;
    return true;
}

// Compares ground distance only, so a friend on a floor above the point counts as near. One 3 and
// 4 units off gives 25, which is inside a radius of 6 (36). A failed sensor update yields false.
bool friendNear(AiBrain& brain, const Vector4& point, float radius) {
    TeamSensor& team = brain.getTeamSensor();
    if (!team.update(false, nullptr))
        return false;
    const auto& friends = team.getFriends();
    for (std::uint32_t i = 0; i < friends.count; ++i) {
        if (friends[i].isNull())
            continue;
        const Vector4 d = friends[i]->getPosition() - point;
        if (d.x * d.x + d.z * d.z < radius * radius)
            return true;
    }
    return false;
}

} // namespace

// ---- heavy ----

void HeavyAttackAction::init(const ActionInit& init) {
    settings = recordOf<AttackInit>(init);
    target = settings.target;
}

void HeavyAttackAction::begin() {
    phase = 0;
    // Phase 0 is a real phase, so the entered phase has to start at a value no phase uses, or its
    // entry steps would be skipped.
    enteredPhase = -1;
    if (!brain)
        return;
    brain->setMoveStyle(moveCombat);
    brain->setGait(gaitRun);
}

// Needs a valid target and brain. The distance comes in squared and both limits are exclusive:
// with limits of 10 and 30 it must lie between 100 and 900. The friend check comes last because it
// updates the team sensor.
bool HeavyAttackAction::grenadeTest(float distanceSq) {
    const AiConfig& p = profileOf(*brain);
    if (!bodyGrenadesAllowed(*brain) || !(globalRandom.nextFloat() < p.GrenadeChance))
        return false;
    if (!(distanceSq > p.GrenadeMinDistance * p.GrenadeMinDistance &&
          distanceSq < p.GrenadeMaxDistance * p.GrenadeMaxDistance))
        return false;
    return !friendNear(*brain, target->getPosition(), p.GrenadeBufferDistance);
}

void HeavyAttackAction::update() {
    if (!brain)
        return;
    target = brain->chooseTarget(0.0f);
    if (target.isNull()) {
        brain->finishAction();
        return;
    }
    const Vector4 at = target->getPosition();
    const float d2 = distanceSquared(at);
    // The near range grows with temperament: 0.5 gives 10 + 3.5 = 13.5 units, compared below as
    // 182.25.
    const float fireRange = 10.0f + 7.0f * brain->getTemperament();
    if (entering(*this)) {
        setBodyStance(*brain, stanceStand);
        brain->seekTo(at, 0, 13.0f);
    }
    // The sight test runs at once on the first update and then at most every 0.7 s; in between,
    // cannotSee keeps the last answer.
    if (!sightTimer.isRunning() || sightTimer.elapsed() > 0.7f) {
        sightTimer.start();
        cannotSee = !brain->getVision().canSeeObject(target) ? 1 : 0;
    }
    // Searching goes on until a sight test succeeds. The seek is issued again only once the agent
    // has stopped, and the advance begins at the next update.
    if (phase == 0) {
        if (!cannotSee)
            phase = 1;
        else if (!agentMoving(*brain))
            brain->seekTo(at, 0, 13.0f);
        return;
    }
    if (cannotSee) {
        phase = 0;
        return;
    }
    // Issued on every advancing update, so the path follows a target that moves.
    brain->seekTo(at, 0, 13.0f);
    if (burstGateTimer.isRunning() && burstGateTimer.elapsed() <= burstGate)
        return;
    // The gate restarts before the range, stance and heading checks, so an attempt that fails one
    // of them also costs the full wait of 4 s or more.
    burstGate = 4.0f + globalRandom.nextFloat();
    burstGateTimer.start();
    const float reach = profileOf(*brain).AttackDistance;
    if (!(d2 < reach * reach))
        return;
    if (d2 < fireRange * fireRange) {
        // A negative stance means that there is no stance to fire from, so the shot is dropped and
        // the body keeps its present stance.
        const std::int32_t stance = chooseFiringStance(target);
        if (stance < 0)
            return;
        setBodyStance(*brain, stance);
        brain->pushAction(actionFire, FireInit(target, false, false, false, false, false));
        return;
    }
    if (brain->getAgent().isNull())
        return;
    const Vector4 motion = flatUnit(brain->getAgent()->getDirection());
    const Vector4 toward = flatUnit(at - getBodyPosition());
    // Beyond the near range the body must be heading for the target: 0.84 is the cosine of about
    // 33 degrees. Height plays no part, as both vectors are flat.
    if (motion.x * toward.x + motion.z * toward.z <= 0.84f)
        return;
    const std::int32_t stance = chooseFiringStance(target);
    if (stance < 0)
        return;
    setBodyStance(*brain, stance);
    const bool launcher = grenadeTest(d2);
    brain->pushAction(actionFire, FireInit(target, false, false, false, launcher, true));
}

// Only the target is stored; the phase, the sight answer and the burst gate are not part of the
// record.
bool HeavyAttackAction::write(FileWriteStream& out) {
    writeObjectRef(out, target);
    return true;
}

bool HeavyAttackAction::read(FileReadStream& in) {
    return readObjectRef(in, target);
}

std::string HeavyAttackAction::getDebugText() const {
    std::string text = phase == 0 ? "Search\n" : "Advance\n";
    text += "Sees target: ";
    text += cannotSee ? "NO\n" : "YES\n";
    return text;
}

// ---- knife fighter ----

void StabbyAttackAction::init(const ActionInit& init) {
    settings = recordOf<AttackInit>(init);
    target = settings.target;
    if (!brain)
        return;
    // With no target the fighter heads for the place of the brain's glance, and phase 0 goes there
    // just as it would to a target.
    if (target.isNull())
        point = brain->takeGlance();
    brain->setPendingBark(barkSighting);
}

void StabbyAttackAction::begin() {
    // Starts with the target taken as seen and without hesitation. The engage timer starts here
    // and limits the whole attack, so update() relies on begin() having run.
    hesitationTimer.stop();
    cannotSee = 0;
    phase = 0;
    enteredPhase = -1;
    engageTimer.start();
    if (!brain)
        return;
    brain->setMoveStyle(moveCombat);
    facesMotion(*brain, false);
    setChatter(*brain, fightingChatter);
}

// Undoes what begin() and the stab left on the agent and the brain; stop() does the same and also
// silences the chatter.
void StabbyAttackAction::end() {
    if (!brain)
        return;
    facesMotion(*brain, true);
    brain->meleeTarget.release();
}

void StabbyAttackAction::stop() {
    end();
    if (brain)
        setChatter(*brain, noChatter);
}

// update() ends the pause once the timer passes 4 s, so a start at 0 to 3 s leaves 1 to 4 s: a
// draw of 0.5 starts at 1.5 and leaves 2.5 s. Until then the fighter runs and does not walk.
void StabbyAttackAction::startle() {
    startTimerAt(hesitationTimer, 3.0f * globalRandom.nextFloat());
}

void StabbyAttackAction::onDamage(const DamageInfo& report) {
    startle();
    if (target.isNull() && isLivingCharacter(report.attacker)) {
        target = report.attacker->copyHandle();
        // Leaving phase 2 this way makes the next update run the entry steps of phase 0, which
        // stand a crouching fighter up.
        phase = 0;
    }
}

// A quarter of the alerts startle, even when there is a target already. Only a fighter without one
// takes over the attacker, and only from an alert of its own team.
void StabbyAttackAction::onTeamAlert(const DamageInfo& report) {
    if (globalRandom.nextFloat() < 0.25f)
        startle();
    if (target.isValid() || !brain || brain->getAgent().isNull())
        return;
    // Team alerts reach the actions only as the brain's alert reports.
    const auto& alert = static_cast<const AlertReport&>(report);
    if (alert.team == brain->getAgent()->getTeam() && isLivingCharacter(report.attacker)) {
        target = report.attacker->copyHandle();
        phase = 0;
    }
}

void StabbyAttackAction::update() {
    if (!brain)
        return;
    // The target is chosen anew on each update. When the choice is empty, point keeps its last
    // value and remains the place to go.
    target = brain->chooseTarget(0.0f);
    if (target.isValid())
        point = target->getPosition();

    if (!sightTimer.isRunning() || sightTimer.elapsed() > 0.7f) {
        sightTimer.start();
        // Having no target counts as not blind, which also stops the timer of lost sight below.
        cannotSee = target.isValid() && !brain->getVision().canSeeObject(target) ? 1 : 0;
        // Started only when not yet running, so it measures one unbroken blind spell; restarting
        // it at each failed test would keep it from ever reaching the limit below.
        if (cannotSee && !lostSightTimer.isRunning())
            lostSightTimer.start();
        else if (!cannotSee)
            lostSightTimer.stop();
    }

    // Three distance bands widen with temperament. At 0.5 they are 12.5, 30 and 70: the fighter
    // may walk between the first two and gives up beyond the last.
    const float t = brain->getTemperament();
    const float r1 = 10.0f + 5.0f * t;
    const float r2 = 25.0f + 10.0f * t;
    const float r3 = 65.0f + 10.0f * t;
    const float d2 = distanceSquared(point);
    // Gives up after 8 s of lost sight, when the attack has lasted its 10 to 15 s by temperament,
    // or when the point is too far off.
    if ((lostSightTimer.isRunning() && lostSightTimer.elapsed() > 8.0f) ||
        engageTimer.elapsed() > brain->lerpByTemperament(10.0f, 15.0f) || d2 > r3 * r3) {
        brain->finishAction();
        return;
    }
    if (hesitationTimer.isRunning() && hesitationTimer.elapsed() > 4.0f)
        hesitationTimer.stop();

    if (entering(*this)) {
        if (phase == 0) {
            setBodyStance(*brain, stanceStand);
        } else if (phase == 1 && isValidTarget(target)) {
            brain->meleeTarget = target;
            // The animation is kept so that phase 1 can tell when the stab is over.
            stabAnimation = brain->playActionAnimation(7);
            brain->setPendingBark(barkGrunt);
            brain->setGait(gaitStop);
            if (brain->getAgent().isValid())
                brain->getAgent()->stopSeek();
            bodyMarkMeleeBlow(*brain);
        } else if (phase == 1) {
            // The fighter reached the point but has nobody to stab, so it halts and waits
            // crouched.
            if (brain->getAgent().isValid()) {
                brain->getAgent()->stopSeek();
                brain->getAgent()->clearLook();
            }
            setBodyStance(*brain, stanceCrouch);
            phase = 2;
            // Marked as entered right here, since the steps for phase 2 have just been done.
            enteredPhase = 2;
        }
    }

    const AiConfig& p = profileOf(*brain);
    if (phase == 0) {
        // The switch to the stab returns at once, so the seek and gait below cannot set the
        // fighter moving again before the entry steps stop it.
        if (d2 < p.MeleeDistance * p.MeleeDistance) {
            phase = 1;
            return;
        }
        const bool calm = !cannotSee && !hesitationTimer.isRunning();
        // Walks only while it sees the target, is not startled and is in the middle band; nearer,
        // farther or disturbed it runs.
        brain->setGait(calm && r1 * r1 < d2 && d2 < r2 * r2 ? gaitWalk : gaitRun);
        brain->lookAtPoint(point);
        brain->seekTo(point, 0, 0.5f);
    } else if (phase == 1) {
        // Back to the approach after each stab; a target still in reach leads straight to another
        // one.
        if (brain->isAnimStopped(stabAnimation)) {
            stabAnimation = nullptr;
            phase = 0;
        }
    } else if (phase == 2) {
        if (brain->isGlanceDue()) {
            const Vector4 glancePoint = brain->takeGlance();
            // A glance farther away than the friend radius is taken and dropped, and the fighter
            // goes on waiting.
            if (distanceSquared(glancePoint) < p.FriendRadius * p.FriendRadius) {
                point = glancePoint;
                phase = 0;
            }
        }
    }
}

bool StabbyAttackAction::write(FileWriteStream& out) {
    writeObjectRef(out, target);
    for (const GameTimer* timer : {&hesitationTimer, &sightTimer, &lostSightTimer, &engageTimer})
        writeTimer(out, *timer);
    return true;
}

// Reads in the order in which write() stored the fields and stops at the first failure, leaving
// the later timers untouched.
bool StabbyAttackAction::read(FileReadStream& in) {
    return readObjectRef(in, target) && readTimer(in, hesitationTimer) && readTimer(in, sightTimer) &&
           readTimer(in, lostSightTimer) && readTimer(in, engageTimer);
}

// ---- berserker ----

void BerserkAttackAction::init(const ActionInit& init) {
    target = init.target;
    settings = recordOf<AttackInit>(init);
    phase = berserkSeek;
    enteredPhase = -1;
    sightCredit = 6;
    // A fresh timer is not running, so the first update tests sight at once.
    sightTimer = GameTimer();
    if (target.isValid())
        lastSeenPosition = target->getPosition();
    if (brain)
        brain->setPendingBark(barkSighting);
}

void BerserkAttackAction::begin() {
    // Only the strafing odds are reset here; the phase was already set by init(), which therefore
    // has to come first.
    strafeOdds = 0.75f;
    if (!brain)
        return;
    brain->setMoveStyle(moveCombat);
    brain->setGait(gaitWalk);
    setChatter(*brain, fightingChatter);
}

void BerserkAttackAction::end() {
    if (brain)
        facesMotion(*brain, true);
}

void BerserkAttackAction::stop() {
    end();
    if (!brain)
        return;
    brain->clearActionFlags(actionFlagAiming);
    setChatter(*brain, noChatter);
}

// With a base of 16 the time is 3.2 to 8 s, and with a base of 1 it is 0.2 to 0.5 s.
void BerserkAttackAction::startModeTime(float base) {
    modeTimer.start();
    modeDuration = base * (0.2f + 0.3f * globalRandom.nextFloat());
}

// Targets of other kinds never count as facing. The view direction is negated before the
// comparison, and 0.95 allows about 18 degrees to either side, measured on the ground.
bool BerserkAttackAction::targetFacesBody() const {
    auto* character = dynamic_cast<Character*>(target.get());
    if (!character || (target->getKind() != npcKind && target->getKind() != playerObjectKind))
        return false;
    const Vector4 toBody = flatUnit(getBodyPosition() - character->getEyePosition());
    const Vector4 facing = flatUnit(character->getViewDirection() * -1.0f);
    return toBody.x * facing.x + toBody.z * facing.z > 0.95f;
}

// Needs a valid target. Both sides lie at right angles to the line to the target: with away = (1,
// 0, 0) and a length of 15 they are 15 units along plus and minus z.
Vector4 BerserkAttackAction::pickStrafePoint() const {
    const Vector4 body = getBodyPosition();
    const Vector4 at = target->getPosition();
    const Vector4 away = flatUnit(body - at);
    const Vector4 side(-away.z, 0.0f, away.x, 0.0f);
    const float length = 10.0f + 10.0f * globalRandom.nextFloat();
    Vector4 candidates[2] = {body + side * length, body - side * length};
    Level* level = currentLevelPointer();
    PathFinder* grid = level ? level->pathFinder.get() : nullptr;
    if (grid) {
        const AiEntity* self = brain->getAgent().get();
        const PathCoord from = grid->toCell(body);
        const PathCoord goal = grid->toCell(at);
        bool qualifies[2] = {false, false};
        for (int i = 0; i < 2; ++i) {
            PathCoord reached = from;
            // The walk toward the candidate may end early; the centre of the cell it reached
            // replaces the candidate, so the goal does not lie behind an obstacle.
            grid->lineTest(from, grid->toCell(candidates[i]), 7, 0, &reached, false, nullptr);
            const Vector4 centre = grid->cellCentre(reached);
            candidates[i] = Vector4(centre.x, body.y, centre.z, 1.0f);
            // A side qualifies when nobody else occupies its cell and the line test from there to
            // the target's cell fails, which is what makes it cover.
            qualifies[i] = !grid->isOccupied(reached, 0, self) &&
                           !grid->lineTest(reached, goal, 3, 0, nullptr, false, nullptr);
        }
        // Decides only when exactly one side qualifies. If both or neither do, a cover search
        // follows, first with a line of fire and then without, and at last a random pick between
        // the sides.
        if (qualifies[0] != qualifies[1])
            return qualifies[0] ? candidates[0] : candidates[1];
        const std::uint16_t team = self ? self->getTeam() : 0;
        Vector4 cover;
        for (bool lineOfFire : {true, false})
            if (grid->findCoverPoint(cover, body, at, body, 30.0f, lineOfFire, 15.0f,
                                     std::numeric_limits<float>::infinity(), team, false, true))
                return cover;
    }
    return globalRandom.nextFloat() < 0.5f ? candidates[0] : candidates[1];
}

void BerserkAttackAction::update() {
    if (!brain)
        return;
    // A new enemy restarts the whole approach: enteredPhase is cleared so that the seek steps run
    // again even if the phase was already seek. Restarting the sight timer delays the first sight
    // test of the new target by one interval.
    if (!settings.keepTarget) {
        Ref<Object> enemy = brain->chooseTarget(0.0f);
        if (enemy.isValid() && enemy.get() != target.get()) {
            target = enemy;
            phase = berserkSeek;
            enteredPhase = -1;
            sightTimer.start();
            sightCredit = 6;
        }
    }
    if (!isValidTarget(target)) {
        brain->finishAction();
        return;
    }
    const bool strategy = brain->getMode() == brainStrategy;
    const bool defensive = brain->getMode() == brainDefensive;
    // Forced on every update, so another phase chosen below is replaced before its entry steps can
    // run.
    if (strategy)
        phase = berserkEngage;

    const Vector4 at = target->getPosition();
    if (!sightTimer.isRunning() || sightTimer.elapsed() > brain->lerpByTemperament(0.5f, 1.0f)) {
        sightTimer.start();
        const bool seen = brain->getVision().canSeeObject(target);
        if (!seen) {
            // Each failed test costs one credit, so from 6 it takes six failures without a success
            // between them, about 3 to 6 s by temperament, until the target counts as lost.
            --sightCredit;
        } else if (sightCredit >= 1) {
            sightCredit = 6;
        } else if (brain->getVision().inConeNow(at, true)) {
            brain->setPendingBark(barkSighting);
            brain->glanceTeam(at);
            sightCredit = 6;
        }
    }
    // While credit lasts, the position follows the target even if the last test failed; afterwards
    // it stays where the trail went cold.
    if (sightCredit >= 1)
        lastSeenPosition = at;

    const AiConfig& p = profileOf(*brain);
    if (entering(*this)) {
        if (phase == berserkSeek) {
            setBodyStance(*brain, stanceStand);
            // A defensive brain holds its place, so it gets no seek here or in the seek phase
            // below.
            if (!defensive)
                brain->seekTo(lastSeenPosition, 1, 0.5f);
            startModeTime(16.0f);
        } else if (phase == berserkStrafe || phase == berserkBackup) {
            setBodyStance(*brain, stanceStand);
            Vector4 goal;
            if (phase == berserkStrafe) {
                goal = pickStrafePoint();
            } else {
                // Backs off 10 to 15 units straight away from the target.
                goal = getBodyPosition() + flatUnit(getBodyPosition() - at) * globalRandom.range(10.0f, 15.0f);
                goal.w = 1.0f;
            }
            // Lets the body keep looking at the target while it moves sideways or backward; the
            // end of the move switches it back.
            facesMotion(*brain, false);
            brain->lookAt(target);
            brain->seekTo(goal, 0, 0.5f);
            startModeTime(1.0f);
        }
    }

    // By temperament 40 to 60 units, while a defensive brain uses the attack distance of its
    // profile.
    const float engageRange = defensive ? p.AttackDistance : brain->lerpByTemperament(-10.0f, 10.0f) + 50.0f;
    const float d2 = distanceSquared(at);
    switch (phase) {
    case berserkSeek:
        if (sightCredit > 0) {
            if (d2 < engageRange * engageRange && canSee(target)) {
                phase = berserkEngage;
            } else if (!agentMoving(*brain) && !defensive) {
                // The agent stopped short of a target it still has credit for, so it is sent on to
                // the last seen position.
                brain->seekTo(lastSeenPosition, 1, 0.5f);
            } else if (modeTimer.elapsed() > modeDuration && canSee(target)) {
                // Fires on the way when the mode time has run out, and the restart spaces such
                // shots 3.2 to 8 s apart.
                startModeTime(16.0f);
                brain->pushAction(actionFire, FireInit(target, false, false, false, false, false));
            }
        } else if (!defensive) {
            phase = berserkSearch;
        }
        break;
    case berserkEngage:
        // The empty magazine is checked before all else, so no fire action is pushed from this
        // phase without rounds.
        if (bodyWeaponEmpty(*brain)) {
            brain->pushAction(actionReload, ReloadInit(target, true, 0.75f, !settings.keepTarget, false));
        } else if (strategy && d2 < p.AttackDistance * p.AttackDistance) {
            brain->pushAction(actionFire, FireInit(target, false, false, false, false, false));
        } else if (d2 < p.MeleeChargeDistance * p.MeleeChargeDistance) {
            // Inside the charge distance, three in ten decisions are a melee attack and the others
            // a retreat.
            if (globalRandom.nextFloat() < 0.3f)
                brain->pushAction(actionMelee, MeleeInit(target, true, false));
            else
                phase = berserkBackup;
        } else if (d2 > engageRange * engageRange) {
            phase = berserkSeek;
        } else {
            bool blocked = false;
            bool near = false;
            testCover(at, blocked, near);
            // When cover is reported near and not blocked, the odds drop to a fifth: 0.75 becomes
            // 0.15.
            const float odds = strafeOdds * (near && !blocked ? 0.2f : 1.0f);
            if (globalRandom.nextFloat() < odds && targetFacesBody()) {
                phase = berserkStrafe;
                // Repeated strafes grow rarer, from 0.75 to 0.525 to 0.3675, until a decision
                // against strafing restores the full odds.
                strafeOdds *= 0.7f;
            } else {
                strafeOdds = 0.75f;
                if (canSee(target)) {
                    setBodyStance(*brain, chooseFiringStance(target));
                    brain->pushAction(actionFire, FireInit(target, false, false, false, false, false));
                } else {
                    phase = berserkSeek;
                }
            }
        }
        break;
    case berserkStrafe:
    case berserkBackup:
        // The move lasts until the agent stops; the mode time only paces the shots, which are
        // played as an animation so that the movement is not interrupted by a fire action.
        if (!agentMoving(*brain)) {
            facesMotion(*brain, true);
            phase = berserkEngage;
        } else if (modeTimer.elapsed() > modeDuration) {
            if (brain->getVision().canSeeObject(target)) {
                brain->fireTarget = target;
                brain->playActionAnimation(1);
            }
            startModeTime(1.0f);
        }
        break;
    case berserkSearch:
        // Follows glances as they come. Only the sight test above can refill the credit and so end
        // the search.
        if (brain->isGlanceDue())
            brain->seekTo(brain->takeGlance(), 0, 0.5f);
        if (sightCredit > 0)
            phase = berserkSeek;
        break;
    default:
        break;
    }
}

bool BerserkAttackAction::write(FileWriteStream& out) {
    writeObjectRef(out, target);
    writeFlag(out, settings.keepTarget);
    return true;
}

bool BerserkAttackAction::read(FileReadStream& in) {
    return readObjectRef(in, target) && readFlag(in, settings.keepTarget);
}

std::string BerserkAttackAction::getDebugText() const {
    // Indexed by phase, so the order must match BerserkMode; the range check keeps other values
    // out of the table.
    static constexpr const char* names[] = {"Seek", "Engage", "Strafe", "Backup", "Search"};
    const char* name = phase >= 0 && phase <= berserkSearch ? names[phase] : "";
    return std::string(name) + "\n";
}

// ---- horse ----

void HorseAttackAction::init(const ActionInit& init) {
    target = init.target;
}

// The rider starts with a wheel, so the first charge comes only after a turning point has been
// reached.
void HorseAttackAction::begin() {
    phase = horseWheel;
    enteredPhase = -1;
    if (brain)
        brain->setMoveStyle(moveCombat);
}

void HorseAttackAction::end() {
    if (brain)
        brain->clearActionFlags(actionFlagAimLeft | actionFlagAimRight);
}

// Runs on every update in both phases, so an enemy who stays in front is hit again each time. The
// enemy list is refreshed only every 2 s, but positions are read fresh.
void HorseAttackAction::trample() {
    if (!trampleTimer.isRunning() || trampleTimer.elapsed() > 2.0f) {
        brain->getTeamSensor().update(true, nullptr);
        trampleTimer.start();
    }
    const Ref<AiEntity>& agent = brain->getAgent();
    if (agent.isNull())
        return;
    const Vector4 body = getBodyPosition();
    const Matrix4& frame = agent->getTransform();
    const Vector4 facing(frame.M[8], frame.M[9], frame.M[10], 0.0f);
    AnimatedCharacter* horse = brain->getNpc();
    const auto& enemies = brain->getTeamSensor().getEnemies();
    for (std::uint32_t i = 0; i < enemies.count; ++i) {
        const Ref<Object> victim = enemies[i];
        if (victim.isNull())
            continue;
        Vector4 d = victim->getPosition() - body;
        d.w = 0.0f;
        // The limit is 5 units squared, with height included.
        if (d.lengthSquared() >= 25.0f)
            continue;
        d.normalize();
        // Both vectors are taken as unit length, so 0.5 means within 60 degrees of the heading.
        if (d.x * facing.x + d.y * facing.y + d.z * facing.z <= 0.5f)
            continue;
        DamageInfo damage;
        damage.type = 12;
        damage.sourcePosition = body;
        // Damage follows the horse's movement in the frame and the push follows the agent's speed,
        // so a faster horse hits harder.
        damage.amount = horse ? horse->getFrameMovement() : 0.0f;
        damage.push = d * agent->getSpeed();
        damage.direction = d;
        damage.attacker = horse;
        victim->applyDamage(damage, nullptr);
        pmaterial::playHorseWhack(victim->getPosition());
    }
}

// Turns the direction from target to body by turnAngle and goes overshoot units out from the
// target. With the body on the +z side heading for +x, side is true, and 60 degrees and 35 units
// give the target's position plus (30.3, 0, 17.5).
Vector4 HorseAttackAction::wheelPoint(bool& side) const {
    const Vector4 at = target->getPosition();
    const Vector4 u = flatUnit(getBodyPosition() - at);
    Vector4 f(0.0f, 0.0f, 1.0f, 0.0f);
    if (brain->getAgent().isValid()) {
        const Matrix4& frame = brain->getAgent()->getTransform();
        f = Vector4(frame.M[8], frame.M[9], frame.M[10], 0.0f);
    }
    side = f.x * u.z - f.z * u.x > 0.0f;
    const float angle = (side ? turnAngle : -turnAngle) * 3.14159265f / 180.0f;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const Vector4 turned(u.x * c + u.z * s, 0.0f, -u.x * s + u.z * c, 0.0f);
    Vector4 point = at + turned * overshoot;
    point.w = 1.0f;
    return point;
}

void HorseAttackAction::seekWheelPoint() {
    bool side = false;
    goal = wheelPoint(side);
    brain->seekTo(goal, 0, 0.5f);
    // Both aim flags are cleared first, so left and right are never set together after the side
    // changes.
    brain->clearActionFlags(actionFlagAimLeft | actionFlagAimRight);
    brain->setActionFlags(side ? actionFlagAimLeft : actionFlagAimRight);
}

void HorseAttackAction::update() {
    if (!brain)
        return;
    // The rider keeps a valid target and chooses another only when it is lost; without one the
    // action ends before trample() runs.
    if (!isValidTarget(target)) {
        target = brain->chooseTarget(1.0f);
        if (target.isNull()) {
            brain->finishAction();
            return;
        }
    }
    trample();
    if (entering(*this)) {
        if (phase == horseCharge) {
            modeTimer.start();
            // The goal lies past the target, so the horse does not stop at it: from 20 units away
            // the run is 20 + 35 = 55 units. It is fixed at entry and does not follow a target
            // that moves.
            goal = target->getPosition() + flatUnit(target->getPosition() - getBodyPosition()) * overshoot;
            goal.w = 1.0f;
            brain->seekTo(goal, 1, 0.5f);
            brain->clearActionFlags(actionFlagAimLeft | actionFlagAimRight);
        } else {
            seekWheelPoint();
        }
    }
    if (phase == horseCharge) {
        // The time limit ends a charge whose goal cannot be reached.
        if (modeTimer.elapsed() > 8.0f || isNear(goal, 5.0f))
            phase = horseWheel;
        return;
    }
    // A new decision falls due within 10 units of the turning point or when the horse has stopped:
    // now and then a charge, otherwise another turning point and sometimes a shot.
    if (flatDistanceSquared(goal) < 100.0f || !agentMoving(*brain)) {
        if (globalRandom.rangeInt(0, 5) == 0) {
            phase = horseCharge;
            return;
        }
        seekWheelPoint();
        if (globalRandom.rangeInt(0, 3) == 0) {
            brain->fireTarget = target;
            brain->playActionAnimation(2);
        }
    }
}

bool HorseAttackAction::write(FileWriteStream& out) {
    writeObjectRef(out, target);
    writeValue(out, overshoot);
    writeValue(out, turnAngle);
    return true;
}

// The order must match write(), since the fields carry no names; a failed read leaves the
// remaining values as they were.
bool HorseAttackAction::read(FileReadStream& in) {
    return readObjectRef(in, target) && readValue(in, overshoot) && readValue(in, turnAngle);
}

std::string HorseAttackAction::getDebugText() const {
    return std::string("targeting: ") + (target.isValid() ? target->getName() : std::string("NULL!")) + "\n";
}

} // namespace zv
