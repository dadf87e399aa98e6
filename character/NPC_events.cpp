// The NPC's events (level scripts' orders), its damage rules (time stop,
// armour, near-head shots, hats, shields, wounds) and its pain cues.
#include "character/NPC.h"

#include <algorithm>
#include <cmath>

#include "ai/ActionInits.h"
#include "ai/AiBrain.h"
#include "ai/FormationObject.h"
#include "ai/SeekActions.h"
#include "character/Player.h"
#include "character/TimeBattle.h"
#include "core/LogChannel.h"
#include "core/Random.h"
#include "weapon/NPCWeapon.h"
#include "world/CharacterEvents.h"
#include "world/Event.h"
#include "world/Level.h"
#include "world/World.h"

namespace zv {

namespace {

constexpr std::uint32_t damageBurning = 11;
constexpr std::uint32_t damageStun = 13;
constexpr ObjectKind formationKind = 24;
// Measured on the ground plane; from this distance inward startScriptedAnimation stops walking the
// NPC and plays the clip.
constexpr float walkToAnimationDistance = 5.5f;
// Squared: a shot passing closer than 0.5 to the head.
constexpr float nearHeadSquared = 0.25f;

// With no level loaded the answer is an empty handle, so callers need just one test for both
// cases.
Ref<Object> findInLevel(const std::string& name) {
    Level* level = currentLevelPointer();
    return level ? level->findObject(name) : Ref<Object>();
}

// The point in the frame of a model-space matrix placed at base.
Vector4 toFrame(const Matrix4& base, const Vector4& worldPoint) {
    Matrix4 inverse = base;
    inverse.invertAffine();
    Vector4 p(worldPoint.x, worldPoint.y, worldPoint.z, 1.0f);
    p.transform(inverse);
    p.w = 1.0f;
    return p;
}

// A direction has w = 0, so the frame's translation drops out and just its axes act. The length is
// not restored afterwards: a frame that carries scale returns a vector that is no longer unit.
Vector4 directionToFrame(const Matrix4& base, const Vector4& worldDirection) {
    Matrix4 inverse = base;
    inverse.invertAffine();
    Vector4 d(worldDirection.x, worldDirection.y, worldDirection.z, 0.0f);
    d.transform(inverse);
    d.w = 0.0f;
    return d;
}

// Where a ray enters an axis-aligned box, as the distance along it; false
// when it misses.
bool rayEntersBox(const Vector4& origin, const Vector4& dir, const Vector4& lo, const Vector4& hi, float& entry) {
    // The ray is clipped against the three pairs of faces in turn, keeping the latest entry in t0
    // and the earliest exit in t1. With faces at x = 2 and x = 3, origin 0 and direction (1, 0,
    // 0), the x axis gives 2 to 3; the ray misses if another axis is left before 2 or entered
    // after 3.
    float t0 = -1e30f, t1 = 1e30f;
    const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {dir.x, dir.y, dir.z};
    const float a[3] = {lo.x, lo.y, lo.z}, b[3] = {hi.x, hi.y, hi.z};
    for (int i = 0; i < 3; ++i) {
        // Parallel to this pair of faces, where the division below would be by almost nothing: the
        // ray either runs between them, and the axis sets no limit, or misses the box.
        if (std::fabs(d[i]) < 1e-9f) {
            if (o[i] < a[i] || o[i] > b[i])
                return false;
            continue;
        }
        float n = (a[i] - o[i]) / d[i], f = (b[i] - o[i]) / d[i];
        if (n > f)
            std::swap(n, f);
        t0 = std::max(t0, n);
        t1 = std::min(t1, f);
    }
    // A negative t1 puts the whole box behind the origin. An origin inside the box passes the
    // test, and the entry distance is then negative.
    if (t0 > t1 || t1 < 0.0f)
        return false;
    entry = t0;
    return true;
}

// The description's item a prop was made from (hats' odds, shields).
const GuyItem* itemOf(const GuyDesc* desc, const CharacterProp& prop) {
    if (!desc)
        return nullptr;
    // Props and items are matched by name, so of two items that share a name the first one in the
    // description answers.
    for (const Ref<GuyItem>& item : desc->items)
        if (item.isValid() && item->name == prop.name)
            return item.get();
    return nullptr;
}

} // namespace

// The same event object goes two ways: into the character's own queue and straight to the brain,
// if there is one.
void NPC::postEvent(Ref<Event> event) {
    queueEvent(event);
    if (brain.isValid())
        brain->postEvent(event);
}

// A case that breaks still passes the event on to AnimatedCharacter::handleEvent, whose answer is
// returned. The scripted animation can leave earlier: false keeps the event queued for another
// try, true ends it here.
bool NPC::handleEvent(Ref<Event> event, std::uint32_t type) {
    switch (type) {
    case eventDespawn:
        setLifetime(0.0f);
        break;
    case eventCharacterSound:
        if (auto* e = dynamic_cast<CharacterSoundEvent*>(event.get())) {
            const float delay = e->useRndOffset ? e->maxOffsetWait * globalRandom.nextFloat() : 0.0f;
            playVoice(e->soundName, false, true, delay, true);
        }
        break;
    case eventCharacterJoinFormation:
        if (auto* e = dynamic_cast<CharacterJoinFormationEvent*>(event.get())) {
            // The name may lead to a formation or to the player, whom the NPC then follows; an
            // object of another kind is passed over without a log line.
            Ref<Object> found = findInLevel(e->formation);
            if (found.isNull()) {
                errorLog.write("no formation by the name \"", printableName(e->formation), "\" was found\n");
            } else if (found->getKind() == formationKind) {
                auto* formation = dynamic_cast<FormationObject*>(found.get());
                // An order to join the formation the NPC already belongs to does nothing.
                // Otherwise its old slot is emptied first, or the old formation would go on
                // counting it as an occupant.
                if (formation && getFormation() != found) {
                    if (auto* old = FormationObject::of(this))
                        if (Ref<FormationSlot> slot = old->slotOf(this); slot.isValid())
                            slot->occupant.release();
                    formation->addMember(getHandle(), e->teleportToPosition != 0, e->officer != 0,
                                         e->thirdFlag != 0);
                    // Started just when it is not already the current action, so moving from one
                    // formation to another does not restart it.
                    if (brain.isValid() && brain->getCurrentAction().get() != brain->getActionState(actionFormation).get())
                        brain->startAction(actionFormation, ActionInit());
                }
            } else if (auto* player = dynamic_cast<Player*>(found.get())) {
                player->addFollower(getHandle());
            }
        }
        break;
    case eventCharacterAnimation: {
        bool consumed = false;
        // Walking to the start point: stays queued, the character sees
        // nothing of it yet.
        if (!startScriptedAnimation(event, consumed))
            return false;
        if (consumed)
            return true;
        break;
    }
    case eventCharacterDeath:
        playVoice("Death", true, true, 0.0f, false);
        // Calling onKilled directly skips applyDamage, so armour, shields and the invincible flag
        // have no say in this death.
        onKilled(DamageInfo());
        break;
    case eventCharacterStance:
        if (auto* e = dynamic_cast<CharacterStanceEvent*>(event.get())) {
            if (e->text == "stand")
                setStance(0);
            else if (e->text == "duck")
                setStance(1);
            else if (e->text == "prone")
                setStance(2);
            else
                errorLog.write("EV_CHARACTER_STANCE: don't know this stance: \"", printableName(e->text), "\"!\n");
        }
        break;
    case eventCharacterLeaveFormation:
        if (getFormation().isValid()) {
            // The slot is emptied while the NPC still belongs to the formation; clearing the link
            // first would leave nothing to look the slot up by.
            if (auto* formation = FormationObject::of(this))
                if (Ref<FormationSlot> slot = formation->slotOf(this); slot.isValid())
                    slot->occupant.release();
            setFormation(Ref<Object>());
            if (brain.isValid())
                brain->clearActions();
        } else if (isFollowing(*this)) {
            if (auto* player = dynamic_cast<Player*>(brain->getActionState(actionFollow)->getTarget().get()))
                player->removeFollower(getHandle(), true);
        }
        break;
    case eventCharacterDamage:
        if (auto* e = dynamic_cast<CharacterDamageEvent*>(event.get())) {
            // The temperament picks a fixed place in the spread: 0 gives -r, 0.5 gives nothing, 1
            // gives +r. With damageRate 10, rateSpread 4 and temperament 0.75, s is -4 + 6 = 2, so
            // the rate is 12 per second; a frame of 0.02 seconds costs 0.24. The amount covers one
            // frame, and it goes through applyDamage, so armour and the invincible flag count.
            const float r = e->rateSpread;
            const float share = brain.isValid() ? brain->getTemperament() : 0.5f;
            const float s = -r + 2.0f * r * share;
            DamageInfo d;
            d.type = static_cast<std::uint32_t>(e->damageType);
            d.amount = (e->damageRate + s) * frameTime;
            DamageResult ignored;
            applyDamage(d, &ignored);
        }
        break;
    case eventCharacterInvincible:
        if (auto* e = dynamic_cast<CharacterInvincibleEvent*>(event.get()))
            setInvincible(e->value != 0);
        break;
    case eventCharacterTeleport:
        if (auto* e = dynamic_cast<CharacterTeleportEvent*>(event.get())) {
            Ref<Object> destination = findInLevel(e->targetDestination);
            if (destination.isNull()) {
                warningLog.write("CHARACTER_TELEPORT event was sent with no destination to teleport to!\n");
            } else {
                Matrix4 t = destination->getTransform();
                Ref<Object> source = e->targetSource.empty() ? Ref<Object>() : findInLevel(e->targetSource);
                // With a source the NPC keeps its place relative to it: standing two units in
                // front of the source, it arrives two units in front of the destination, turned by
                // the same difference. Without one, or when its name is not found, it lands
                // exactly on the destination.
                if (source.isValid()) {
                    Matrix4 inverse = source->getTransform();
                    inverse.invertAffine();
                    Matrix4 relative;
                    Matrix4::multiply(relative, inverse, getTransform());
                    Matrix4::multiply(t, destination->getTransform(), relative);
                }
                setTransform(t);
                groundGraceTimer = 0.0f;
            }
        }
        break;
    case eventCharacterInvisible:
        if (auto* e = dynamic_cast<CharacterInvisibleEvent*>(event.get()))
            if (getAiEntity().isValid())
                getAiEntity()->setVisible(e->value != 0);
        break;
    case eventCharacterSetTeam:
        if (auto* e = dynamic_cast<CharacterSetTeamEvent*>(event.get()))
            if (getAiEntity().isValid()) {
                // The mask covers all sixteen team bits, so the new teams replace the old ones
                // instead of joining them.
                getAiEntity()->removeTeam(0xffff);
                getAiEntity()->addTeam(static_cast<std::uint16_t>(e->teamMask()));
            }
        break;
    case eventCharacterMapMarking:
        if (auto* e = dynamic_cast<CharacterMapMarkingEvent*>(event.get()))
            setMapMarked(e->value != 0);
        break;
    case eventCharacterSilence:
        if (auto* e = dynamic_cast<CharacterSilenceEvent*>(event.get()))
            voice.setChatterEnabled(e->value == 0);
        break;
    case eventCharacterAllowGrenades:
        // Whatever the flag says: the order only ever takes grenades away.
        if (currentWeapon.isValid())
            currentWeapon->removeGrenades();
        break;
    case eventCharacterEffectiveness:
        if (auto* e = dynamic_cast<CharacterEffectivenessEvent*>(event.get()))
            if (currentWeapon.isValid()) {
                // The factors are kept on the weapon in hand, so the event has no effect on an
                // unarmed NPC.
                currentWeapon->playerDamageFactor = e->vsPlayer;
                currentWeapon->npcDamageFactor = e->vsNPC;
            }
        break;
    default:
        break;
    }
    return AnimatedCharacter::handleEvent(event, type);
}

// Three outcomes: false while the NPC is still walking, so the event comes back; true with
// consumed set, when the order is finished here; true without it, when AnimatedCharacter gets the
// event as well.
bool NPC::startScriptedAnimation(const Ref<Event>& event, bool& consumed) {
    consumed = false;
    auto* e = dynamic_cast<CharacterAnimationEvent*>(event.get());
    if (!e)
        return true;
    Ref<Object> reference = findInLevel(e->frameOfReference);
    // Without a reference object there is no point to walk to: the clip plays where the NPC
    // stands, once the brain has dropped its actions.
    if (reference.isNull()) {
        if (brain.isValid())
            brain->clearActions();
        setAnimState(e->animation, true, e->toggleOn != 0);
        return true;
    }
    AnimState* state = animLogic.isValid() ? animLogic->findState(e->animation) : nullptr;
    // An unknown state is consumed, which ends the order instead of leaving it in the queue.
    if (!state) {
        consumed = true;
        return true;
    }
    Vector4 start;
    if (state->animator.isValid())
        start = state->animator->getRootStartPosition(getPose());
    start.w = 1.0f;
    // The clip's root start is relative to the reference, so the reference's transform carries it
    // into the world; w must be 1 for the translation to count.
    start.transform(reference->getTransform());
    start.w = 1.0f;
    const Vector4 me = getPosition();
    const float dx = start.x - me.x, dz = start.z - me.z;
    // An NPC already in a scripted state skips the walk, so one scripted clip can follow another
    // from wherever the first left it. Height is ignored in the distance.
    if (!scriptedState && std::sqrt(dx * dx + dz * dz) >= walkToAnimationDistance) {
        if (brain.isValid()) {
            const Ref<ActionState> current = brain->getCurrentAction();
            const Ref<AiEntity>& agent = getAiEntity();
            // The event is offered again each frame during the walk. If a seek to the same goal,
            // within 0.01, is running it is left alone; restarting it each time would throw away
            // its progress.
            const bool already = current.isValid() && current->getKind() == actionSeek && agent.isValid() &&
                                 (agent->getGoal() - start).length() <= 0.01f;
            if (!already) {
                brain->clearActions();
                brain->startAction(actionSeek, SeekInit(start, 0.5f, false, false));
                brain->setGait(gaitRun);
            }
        }
        // Left queued: offered again next frame until the NPC is close.
        return false;
    }
    // From here the animation places the NPC: the state and its anchor are recorded, and the brain
    // is stopped so that it does not walk the body away from the clip.
    scriptedState = state;
    anchorObject = reference;
    if (brain.isValid()) {
        brain->clearActions();
        brain->stopMoving();
    }
    anchorMatrix = reference->getTransform();
    // The offset is added along the world axes, not turned with the reference.
    anchorMatrix.M[12] += centreOffset.x;
    anchorMatrix.M[13] += centreOffset.y;
    anchorMatrix.M[14] += centreOffset.z;
    if (brain.isValid())
        brain->clearActions();
    setAnimState(e->animation, true, e->toggleOn != 0);
    consumed = true;
    return true;
}

// The hit is worked on in a copy, so the caller's damage stays as it was. The steps depend on
// their order: refusals, near-head test, armour, the invincible exit, hats, carried shields, the
// near-head bonus and wound marks; then AnimatedCharacter takes the health and the brain and voice
// react to what was lost.
void NPC::applyDamage(DamageInfo& damage, void* resultOut) {
    DamageResult scratch;
    auto* result = resultOut ? static_cast<DamageResult*>(resultOut) : &scratch;
    DamageInfo r = damage;
    // The answer a caller sees when one of the two refusals below turns the hit away.
    result->value = 4;
    if (timeBattleActive && !actsInStoppedTime && r.type != damageStun)
        return;
    if (description.playerDamageOnly && !r.fromPlayer)
        return;
    // Blocked rather than refused, so that the shield flash further down still shows; the NPC
    // leaves before health is touched. A killAtOnce hit ignores the flag.
    if (description.invincible && !r.killAtOnce) {
        result->value = 0;
        result->blocked = 1;
    }
    const Ref<Pose> pose = getPose();
    const Matrix4 base = getModelBase();
    bool nearHead = false;
    Vector4 shotDir = r.hitPoint - r.sourcePosition;
    shotDir.w = 0.0f;
    if (shotDir.lengthSquared() > 1e-12f)
        shotDir.normalize();
    if (r.fromPlayer && !result->blocked && headBone && pose.isValid()) {
        // The bone's matrix is in model space, so the shot is brought there too instead of moving
        // the head into the world.
        const Vector4 o = toFrame(base, r.sourcePosition);
        const Vector4 d = directionToFrame(base, shotDir);
        const Vector4 head(headBone->world.M[12], headBone->world.M[13], headBone->world.M[14], 1.0f);
        Vector4 toHead = head - o;
        toHead.w = 0.0f;
        // Projecting the head onto the shot's line gives the nearest point of the pass. With the
        // head 10 ahead and 0.3 to the side, the squared distance is 0.09 and counts; at 0.6 it is
        // 0.36 and does not.
        const float along = toHead.x * d.x + toHead.y * d.y + toHead.z * d.z;
        const Vector4 closest = toHead - d * along;
        nearHead = closest.lengthSquared() < nearHeadSquared;
    }
    if (!r.killAtOnce && description.armor > 0.0f) {
        const bool blockedBefore = result->blocked != 0;
        if (!blockedBefore && (r.type == damageExplosive || r.fromPlayer)) {
            // Armour 20 against a hit of 50 absorbs 20: it falls to 0 and 30 goes on. Armour 100
            // absorbs the whole 50, keeps 50 and marks the hit blocked. A near-head shot still
            // costs armour but goes on at three quarters, 37.5 here, and loses its later bonus.
            // Hits that are neither explosive nor the player's leave armour and amount alone.
            const float a = std::max(0.0f, std::min(r.amount, description.armor));
            description.armor -= a;
            if (nearHead) {
                r.amount *= 0.75f;
                nearHead = false;
            } else {
                r.amount -= a;
            }
            if (description.armor > 0.0f)
                result->blocked = 1;
        }
        // An unblocked hit restarts the wait before armour regenerates, even when it took none.
        if (!blockedBefore)
            armorRegenDelayTimer = description.armorRegenDelay;
        result->value = 0;
        if (shield.isValid() && pose.isValid()) {
            const Vector4 at = toFrame(base, r.hitPoint);
            const float strength = characterSettings.shieldFlash;
            // A flash still above half its strength is left to fade, so rapid fire does not keep
            // restarting it: at strength 1, a level of 0.6 stays and one of 0.4 starts anew at
            // this hit.
            if (shield->flashLevel < 0.5f * strength) {
                shield->flashLevel = strength;
                shield->flashTime = strength;
                shield->flashPosition = at;
            }
        }
    }
    // An invincible NPC leaves here, before hats, wounds, health, the brain or the melee strike
    // are touched.
    if (description.invincible && !r.killAtOnce) {
        if (description.armor > 0.0f)
            playVoice("MissedMe", false, true, 0.0f, false);
        return;
    }
    if (nearHead && !result->blocked && (r.type == damageProjectile || r.type == damageSmallProjectile)) {
        for (std::size_t i = 0; i < props.size();) {
            // Held by value, because the erase below removes the list's own handle while the prop
            // is still in use. After an erase the index stays put, as the next prop has moved into
            // its place.
            const Ref<CharacterProp> prop = props[i];
            const GuyItem* item = prop.isValid() ? itemOf(guyDesc.get(), *prop) : nullptr;
            // With odds of 0.3 an item saves the head three times in ten. It flies off upward with
            // the NPC's own speed added, and the hit shrinks to 0.01.
            if (item && item->armorOdds > 0.0f && globalRandom.nextFloat() < item->armorOdds) {
                const Vector4 v(velocity.x + globalRandom.range(-3.0f, 3.0f), globalRandom.range(4.0f, 8.0f),
                                velocity.z + globalRandom.range(-3.0f, 3.0f), 0.0f);
                dropProp(prop, v);
                setPropAside(prop);
                props.erase(props.begin() + static_cast<std::ptrdiff_t>(i));
                r.amount = 0.01f;
                result->value = 2;
                result->blocked = 1;
                nearHead = false;
                continue;
            }
            ++i;
        }
    }
    bool shieldStopped = false;
    if (!result->blocked) {
        for (const Ref<CharacterProp>& prop : props) {
            const GuyItem* item = prop.isValid() ? itemOf(guyDesc.get(), *prop) : nullptr;
            if (!item || !item->shield || prop->mesh.isNull() ||
                prop->mesh->getHighMesh().isNull())
                continue;
            // A carried shield is tested in its own frame, where its bounds are an axis-aligned
            // box however the prop is held.
            const Matrix4 frame = prop->mesh->world;
            const Vector4 o = toFrame(frame, r.sourcePosition);
            const Vector4 d = directionToFrame(frame, shotDir);
            const Vector4 hit = toFrame(frame, r.hitPoint);
            const Vector4* lo = nullptr;
            const Vector4* hi = nullptr;
            prop->mesh->getHighMesh()->getBounds(lo, hi);
            float entry = 0.0f;
            if (!rayEntersBox(o, d, *lo, *hi, entry))
                continue;
            Vector4 toHit = hit - o;
            toHit.w = 0.0f;
            // The shield counts just when the shot reaches it before the body: entering at 4 with
            // the hit at 6 stops the shot, entering at 7 means the shield was behind.
            if (entry < toHit.x * d.x + toHit.y * d.y + toHit.z * d.z) {
                r.amount = 0.0f;
                r.hitPoint = o + d * entry;
                r.hitPoint.w = 1.0f;
                result->value = 3;
                result->blocked = 1;
                shieldStopped = true;
                break;
            }
        }
    }
    // What is left here got past armour, hats and shields: a hit of 8 becomes 80.
    if (!shieldStopped && nearHead) {
        r.zone = -1;
        r.amount *= 10.0f;
        result->value = 12;
    }
    // Marking wounds searches the skin's vertices, so it is kept to nearby detail levels, to NPCs
    // outside formations and to damage that leaves a mark.
    if (!result->blocked && detailLevel < 2 && getFormation().isNull() && skinnedModel.isValid() &&
        !description.invincible &&
        (r.type == damageProjectile || r.type == damageSmallProjectile || r.type == damageArrow ||
         r.type == damageBurning)) {
        Vector4 d = r.direction;
        d.w = 0.0f;
        if (d.lengthSquared() > 1e-12f) {
            d.normalize();
            if (r.type == damageBurning)
                burnBody();
            const Vector4 o = toFrame(base, r.hitPoint);
            const Vector4 local = directionToFrame(base, d);
            skinnedModel->findVerticesInRadius(Ray(o, local), r.type == damageBurning ? 0.45f : 0.26f);
        }
    }
    // Kept so that the cues below can tell a hit that cost health from one that was absorbed.
    const float before = description.health;
    AnimatedCharacter::applyDamage(r, result);
    if (description.health > 0.0f && !isDead() && brain.isValid())
        brain->onDamage(r);
    // A hit that got this far interrupts a strike being wound up, even if it cost no health.
    cancelMeleeStrike();
    if (description.health <= 0.0f) {
        if (r.type == damageBurning)
            playVoice("BurnPain", true, true, 0.0f, false);
        else if (r.type != damageMelee)
            playVoice("Death", true, true, 0.0f, false);
    } else if (description.health < before) {
        if (r.type == damageGas)
            playVoice("GasPain", false, false, 0.0f, false);
        else if (r.type == damageBurning)
            playVoice("BurnPain", true, false, 0.0f, false);
        else
            playVoice("Pain", false, true, 0.0f, false);
    }
}

void NPC::burnBody() {
    if (skinnedModel.isNull() || skinnedModel->instance.isNull())
        return;
    // Both detail meshes are treated, so the charring does not vanish when the body switches
    // between them.
    for (const Ref<Mesh>& mesh :
         {skinnedModel->instance->getHighMesh(), skinnedModel->instance->getLowMesh()}) {
        if (mesh.isNull())
            continue;
        for (std::uint32_t c = 0; c < mesh->getChunkCount(); ++c)
            mesh->chunk(c).burnTexture = getBurnMap();
    }
}

} // namespace zv
