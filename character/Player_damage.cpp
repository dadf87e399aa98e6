// The player's reactions: turning the view, taking damage by difficulty,
// mounting guns, the use action and the gamepad response.
#include <algorithm>
#include <cmath>

#include "character/Player.h"
#include "character/RagdollObject.h"
#include "core/ConsoleVariable.h"
#include "core/Settings.h"
#include "physics/PhysicsNode.h"
#include "physics/Raycast.h"
#include "weapon/MiniGun.h"
#include "world/Event.h"
#include "weapon/MountedArtillery.h"
#include "world/ItemObject.h"
#include "world/Level.h"
#include "world/TriggerObject.h"
#include "world/World.h"

namespace zv {

namespace {

// How hard the difficulty lets hits land: the share of a hit's amount that
// is taken, the near-death protection window and the delay before health
// returns, all in seconds.
struct DifficultyRow {
    float factor;
    float window;
    float delay;
};
// Rows run from the easiest to the hardest setting: a hit of 50 takes 15, 25 or 35 health. The
// window is shorter than the delay in each row, and applyDamage relies on the negative difference
// (-4, -5 and -6).
constexpr DifficultyRow difficultyRows[3] = {{0.3f, 5.0f, 9.0f}, {0.5f, 4.0f, 9.0f}, {0.7f, 1.0f, 7.0f}};
// A hit that kills at once, whatever the health.
constexpr float killAtOnceDamage = 1000000.0f;
// Health left to a player saved by the near-death protection.
constexpr float nearDeathHealth = 0.01f;
// Buddha mode leaves this share of the maximum health after a lethal hit.
constexpr float buddhaShare = 0.2f;

// Damage types a player may barely survive: gunfire and arrows, and the
// trampling of horses (12).
bool allowsNearDeath(std::uint32_t type) {
    return type == damageProjectile || type == damageSmallProjectile || type == damageArrow || type == 12;
}

// At 90 degrees the cosine in viewDirectionOf reaches zero and the view loses its heading, so the
// pitch stops just short of straight up or down.
constexpr float damagePitchLimit = 89.0f;
constexpr float degrees = 3.14159265f / 180.0f;
// Objects at this distance or further are out of reach of the use action.
constexpr float useReach = 10.0f;
constexpr std::uint32_t useRayGroups = 0x816aau;
// Mounting clears bodies and NPCs this close away, so that none stands in
// the gun's way.
constexpr float mountClearance = 10.0f;
// Loaded and carried rounds of a gun taken over from a mount: endless.
constexpr std::int32_t mountRounds = 0xFFFFFFF;

// The view direction of a pitch and a yaw: the negated third axis of the
// rotation that turns by the yaw about y, then by the pitch about x.
Vector4 viewDirectionOf(float pitch, float yaw) {
    // Pitch 0 and yaw 0 look along -z, (0, 0, -1); yaw 90 looks along -x, (-1, 0, 0). A positive
    // pitch raises y, so pitch 30 gives y = 0.5.
    const float p = pitch * degrees, y = yaw * degrees;
    return {-std::cos(p) * std::sin(y), std::sin(p), -std::cos(p) * std::cos(y), 0.0f};
}

// Flattens a direction onto the ground plane and scales it to length 1, so that the dot product of
// two results is the cosine of the heading between them. A vertical vector has no heading and
// comes back as zero instead of being divided by zero.
Vector4 horizontal(Vector4 v) {
    v.y = 0.0f;
    v.w = 0.0f;
    const float l = std::sqrt(v.x * v.x + v.z * v.z);
    if (l > 0.0f) {
        v.x /= l;
        v.z /= l;
    }
    return v;
}

// The comparison is unsigned, so a setting of 7 reads row 2, and a negative one, wrapped to a huge
// value, would read it too.
const DifficultyRow& difficultyRow() {
    // Values past the hardest setting play as the hardest.
    return difficultyRows[std::min<std::uint32_t>(difficulty, 2)];
}

} // namespace

PlayerResponseSettings playerResponseSettings;

// Ties the console variables to the fields of playerResponseSettings once. Each entry point that
// reads the settings calls this first, so no separate start-up step is needed, and repeated calls
// return at the flag.
void bindPlayerResponseVariables() {
    static bool bound = false;
    if (bound)
        return;
    bound = true;
    PlayerResponseSettings& s = playerResponseSettings;
    // The returned objects are static so that they outlive this call; as plain locals they would
    // be destroyed when it returns.
    static auto wobble = bindConsoleVariable("player.painwobble", &s.painWobble);
    static auto lag = bindConsoleVariable("mask.lag", &s.maskLag);
    static auto post = bindConsoleVariable("player.post", &s.post);
    static auto noise = bindConsoleVariable("gamepad.noise", &s.padNoise);
    static auto move = bindConsoleVariable("gamepad.moveFilter", &s.padMoveFilter);
    static auto look = bindConsoleVariable("gamepad.lookFilter", &s.padLookFilter);
    static auto aim = bindConsoleVariable("gamepad.aimFilter", &s.padAimFilter);
    static auto lookExponent = bindConsoleVariable("gamepad.lookExponent", &s.padLookExponent);
    static auto aimExponent = bindConsoleVariable("gamepad.aimExponent", &s.padAimExponent);
    static auto hair = bindConsoleVariable("gamepad.hairTrigger", &s.padHairTrigger);
    static auto anisotropy = bindConsoleVariable("gamepad.lookAnisotropy", &s.padLookAnisotropy);
    static auto fire = bindConsoleVariable("gamepad.fireFilter", &s.padFireFilter);
}

// The string is created empty on the first call and shared by all callers; assigning through the
// reference changes what the next caller reads.
std::string& appliedPlayerPostName() {
    static std::string name;
    return name;
}

// Runs in a fixed order: refusals first, then the HUD, sway and sounds, then the health change,
// and death last. A hit that is refused leaves no trace, while one absorbed by the near-death
// window is still seen and heard.
void Player::applyDamage(DamageInfo& d, void* result) {
    (void)result;
    bindPlayerVariables();
    bindPlayerResponseVariables();
    // A player already at zero is not hit again, so onKilled is not repeated by later hits.
    // Invincibility yields to killAtOnce, god mode does not.
    if (getHealth() <= 0.0f || playerSettings.god || (isInvincible() && !d.killAtOnce))
        return;
    // Free flight and mounts move the player without normal walking, so a fall reported then costs
    // nothing.
    if (d.type == damageFall && (isFreeFlight() || mountedObject.isValid()))
        return;
    // One shared team bit between the attackers and the player is enough to drop the hit.
    if ((d.attackerTeams & teamMask) != 0)
        return;
    hud.onDamage(d);

    // The rattle follows the raw amount, before the difficulty factor, so a hit shakes the view
    // equally on every setting.
    float wobble = d.amount * playerResponseSettings.painWobble;
    if (d.type == damageFall)
        wobble += 4.0f;
    // Melee and stab hits shake four times as hard as a shot of the same amount.
    if (d.type == damageMelee || d.type == damageStab)
        wobble *= 4.0f;
    viewSway.addRattle(wobble);

    if (d.type == damageFall)
        fallSounds.playUnlessPlaying();
    else if (d.type != damageDrown)
        painSounds.playUnlessPlaying();

    const DifficultyRow& row = difficultyRow();
    const float damage = d.killAtOnce ? killAtOnceDamage : d.amount * row.factor;
    // While the timer is above zero a hit costs no health. A new rescue needs the timer to have
    // dropped below window minus delay: on the easiest row it is set to 5 and must pass -4, so
    // rescues cannot follow one another directly. Hits flagged killAtOnce or lethal are not
    // eligible for a rescue.
    if (nearDeathCooldown > 0.0f && !d.killAtOnce) {
        // The protection window after a near death: nothing lands.
    } else if (getHealth() < damage && !d.killAtOnce && !d.lethal && allowsNearDeath(d.type) &&
               nearDeathCooldown < row.window - row.delay) {
        description.health = nearDeathHealth;
        nearDeathCooldown = row.window;
    } else {
        setHealth(getHealth() - damage);
    }
    // Set for each hit that got past the refusals, including one the protection absorbed, so being
    // under fire holds off healing.
    healDelay = row.delay;

    // Buddha mode is tested after the subtraction and so also outlasts a killAtOnce hit: with a
    // maximum of 100 the player is put back to 20.
    if (getHealth() <= 0.0f) {
        if (isBuddha())
            setHealth(buddhaShare * description.maxHealth);
        else
            onKilled(d);
    }
}

// Applies a change of view in degrees, then lets the mask and weapons follow. The limits are
// checked after the angles are written, so the old angles are kept for undoing a turn that goes
// too far.
void Player::turnView(float pitchChange, float yawChange) {
    bindPlayerResponseVariables();
    // Slowed time slows turning too: at a time scale of 0.5 a 10 degree change turns 5. In free
    // flight, which includes mounted guns, the change is taken in full.
    if (!isFreeFlight()) {
        const auto scale = static_cast<float>(worldVariables.timeScale);
        pitchChange *= scale;
        yawChange *= scale;
    }
    if (cutsceneActive)
        return;
    float before[4];
    std::copy(viewAngles, viewAngles + 4, before);
    viewAngles[0] = std::clamp(viewAngles[0] + pitchChange, -damagePitchLimit, damagePitchLimit);
    viewAngles[1] += yawChange;
    // Brings the yaw back into 0 to 360 with a single correction, which is enough for changes of
    // up to one turn: 350 plus 20 becomes 10, and 5 minus 20 becomes 345.
    if (viewAngles[1] >= 360.0f)
        viewAngles[1] -= 360.0f;
    else if (viewAngles[1] < 0.0f)
        viewAngles[1] += 360.0f;

    // The mask trails the turn a little.
    if (gasMaskLayers[0].isValid()) {
        // The offset accumulates from the requested change, even where the pitch clamp absorbed
        // part of it. The second layer copies the first so that both stay aligned.
        const float lag = playerResponseSettings.maskLag;
        Vector4& at = gasMaskLayers[0]->textureOffset;
        at.x += lag * yawChange;
        at.y += lag * -pitchChange;
        if (gasMaskLayers[1].isValid())
            gasMaskLayers[1]->textureOffset = at;
    }

    for (WeaponInventory* inventory : {&secondWeapons, &thirdWeapons})
        if (Weapon* w = inventory->activeWeapon())
            w->look(yawChange, pitchChange);

    if (Weapon* weapon = mainWeapons.activeWeapon()) {
        if (mainWeapons.isActiveWeaponMounted() && mountedObject.isValid()) {
            // A mounted gun traverses only so far from its mount's facing
            // and tilts only so far up or down.
            const Matrix4 mount = mountedObject->getTransform();
            // Both vectors are flattened first, so the traverse test compares headings alone and
            // looking up or down does not use up the arc.
            const Vector4 view = horizontal(viewDirectionOf(viewAngles[0], viewAngles[1]));
            const Vector4 facing = horizontal(Vector4(mount.M[8], mount.M[9], mount.M[10], 0.0f));
            // A smaller cosine means a wider angle. With a limit of 45 degrees the bound is about
            // 0.707; a view 50 degrees off gives about 0.643 and the yaw goes back to its old
            // value, not to the edge of the arc.
            if (Vector4::dot(view, facing) < std::cos(weapon->aimLimit[1] * degrees)) {
                viewAngles[1] = before[1];
                yawChange = 0.0f;
            }
            const float limit = weapon->aimLimit[0];
            viewAngles[0] = std::clamp(viewAngles[0], -limit, limit);
            // The weapon is told the change that really took place, as with the zeroed yaw above;
            // otherwise its own motion would run on while the view stands at the stop.
            pitchChange = viewAngles[0] - before[0];
        }
        weapon->look(yawChange, pitchChange);
    }

    // The cone is measured around the third axis of the limit frame, which must have length 1 for
    // the cosine test to hold. Leaving the cone undoes the whole turn, after which the pitch is
    // clamped separately.
    if (viewSway.lookLimitActive) {
        const Matrix4& frame = viewSway.lookLimitFrame;
        const Vector4 axis(frame.M[8], frame.M[9], frame.M[10], 0.0f);
        if (Vector4::dot(viewDirectionOf(viewAngles[0], viewAngles[1]), axis) < std::cos(viewSway.lookLimitCone * degrees))
            std::copy(before, before + 4, viewAngles);
        viewAngles[0] = std::clamp(viewAngles[0], -viewSway.lookLimitPitch, viewSway.lookLimitPitch);
    }
}

// A valid handle mounts, a null one dismounts. The checks come before any state changes, so a
// refused mount leaves the player as before, apart from usableItem, which may already have been
// filled in.
void Player::mount(const Ref<Object>& object) {
    if (object.isValid()) {
        if (mountedObject.isValid())
            return;
        if (usableItem.isNull()) {
            if (object->getKind() != ItemObject::kind)
                return;
            usableItem = object;
        }
        auto* item = dynamic_cast<ItemObject*>(usableItem.get());
        if (!item)
            return;
        const std::int32_t type = item->getWeaponType();
        // A second gun of a type already carried is refused, and the order of the test means
        // addWeapon is tried only when the type is absent.
        if (mainWeapons.findWeapon(type).isValid() || !mainWeapons.addWeapon(type, mountRounds, mountRounds))
            return;

        mountedObject = object;
        setFreeFlight(true);
        Matrix4 inverse = object->getTransform();
        inverse.inverse();
        // Stores the player's placement in the mount's own space. Multiplying the mount's
        // transform by this offset gives the player's transform back, wherever the mount has
        // moved.
        Matrix4::multiply(mountOffset, inverse, getTransform());

        // Bodies and dead NPCs close by go at the end of the frame.
        if (Level* level = currentLevelPointer()) {
            const Vector4 at = getPosition();
            for (const Ref<Object>& o : level->allObjects) {
                if (o.isNull() || o.get() == this)
                    continue;
                const ObjectKind kind = o->getKind();
                if (kind != npcKind && kind != RagdollObject::kind)
                    continue;
                Vector4 d = o->getPosition() - at;
                d.w = 0.0f;
                if (d.length() > mountClearance)
                    continue;
                auto* npc = dynamic_cast<Character*>(o.get());
                // Living NPCs stay. Ragdolls go regardless of health, as does an object of the NPC
                // kind that is not a Character.
                if (kind == npcKind && npc && npc->getHealth() > 0.0f)
                    continue;
                o->setLifetime(0.0f);
            }
        }

        hintFlags[0] = true;
        item->setUser(copyHandle());
        if (Weapon* held = mainWeapons.activeWeapon()) {
            const std::int32_t heldType = held->getType();
            if (heldType == weaponMaxim || heldType == weaponZeppelinMaxim) {
                // The heat belongs to the mount and is copied to the new weapon, so getting off
                // and on again does not start with a cold gun.
                if (auto* gun = dynamic_cast<MiniGun*>(held))
                    gun->setHeatState(item->getHeat(), item->isOverheated());
            } else if (heldType == weaponCannon || heldType == weaponArtillery || heldType == weaponTrenchRocket) {
                // Starting from the current view means that an angle getStoredAim leaves alone
                // asks for no turn.
                float pitch = viewAngles[0], yaw = viewAngles[1];
                item->getStoredAim(pitch, yaw);
                // Free flight and mountedObject are already set, so turnView takes the stored aim
                // without time scaling and applies the gun's limits to it.
                turnView(pitch - viewAngles[0], yaw - viewAngles[1]);
                if (auto* gun = dynamic_cast<MountedArtillery*>(held)) {
                    gun->setMountMatrix(item->getTransform());
                    gun->setPivot(item->getPivotPoint());
                    // Has to follow turnView, whose call to look passes the jump to the stored aim
                    // on to the gun.
                    gun->resetLookLag();
                }
            }
        }
    } else {
        leaveMount();
    }
    velocity = Vector4();
    hud.clearPrompt();
}

// Links the player to a mount again without adding a weapon, clearing bodies or changing the aim,
// unlike mount. The handle is dereferenced at once, so it must not be null.
void Player::restoreMount(const Ref<Object>& object) {
    mountedObject = object;
    setFreeFlight(true);
    Matrix4 inverse = object->getTransform();
    inverse.inverse();
    Matrix4::multiply(mountOffset, inverse, getTransform());
    if (auto* item = dynamic_cast<ItemObject*>(object.get())) {
        usableItem = object;
        item->setUser(copyHandle());
    }
}

// Tries one use after another and stops at the first that applies: a trigger volume, leaving the
// mounted gun, the item within reach, and finally the object in view.
void Player::interact() {
    if (interactTarget.isValid()) {
        // The latch lets beginUse run once for a press that is reported repeatedly; it has to be
        // cleared elsewhere before the next use.
        if (!interactLatch) {
            if (auto* volume = dynamic_cast<TriggerObject*>(interactTarget.get()))
                volume->beginUse();
            interactLatch = true;
        }
        return;
    }
    if (mainWeapons.isActiveWeaponMounted()) {
        leaveMount();
        return;
    }
    if (auto* item = dynamic_cast<ItemObject*>(usableItem.get())) {
        if (item->isMountedGun()) {
            if (item->canBeMountedBy(this)) {
                const Ref<Object> user = item->getUser();
                // Whoever holds the gun is moved to the player's present place. This must precede
                // mount, which replaces the recorded user.
                if (user.isValid() && user.get() != this)
                    user->setTransform(getTransform());
                mount(usableItem);
                hud.showAmmo();
                return;
            }
        } else {
            const Weapon* held = mainWeapons.activeWeapon();
            // Picking up needs empty hands or a weapon that may be put down; stun marbles do not
            // count as one.
            const bool canDrop = !held || (held->getType() != weaponStunMarbles && held->droppable);
            if (!noPickUp && canDrop) {
                hud.showAmmo();
                item->pickUp(*this);
                // Cleared only after pickUp, because item is a raw pointer to the object this
                // handle holds.
                usableItem = Ref<Object>();
                return;
            }
        }
    }
    // Otherwise the object in view is told it is used.
    NxRaycastHit hit;
    if (!raycastClosestShapeNormalizing(hit, Ray(getEyePosition(), getViewDirection()), useRayGroups,
                                        NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT | NX_RAYCAST_NORMAL |
                                            NX_RAYCAST_DISTANCE,
                                        NX_ALL_SHAPES) ||
        !hit.shape || !(hit.distance < useReach))
        return;
    ActorUserData* data = getActorUserData(&hit.shape->getActor());
    if (!data || !data->owner.isValid())
        return;
    Ref<InteractEvent> event(new InteractEvent);
    // The receiver learns who used it and where; w is 1 for the point and 0 for the normal, so a
    // transform would move the first but only rotate the second.
    event->user = copyHandle();
    event->hitPoint = Vector4(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z, 1.0f);
    event->hitNormal = Vector4(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z, 0.0f);
    data->owner.get()->postEvent(Ref<Event>(event));
}

void Player::tuneGamepad() {
    bindPlayerVariables();
    bindPlayerResponseVariables();
    const PlayerResponseSettings& s = playerResponseSettings;
    // 1 unzoomed, less the further the view is zoomed in.
    const float q = playerSettings.fov != 0.0f ? fieldOfView / playerSettings.fov : 1.0f;
    const float exponent = q * s.padLookExponent + (1.0f - q) * s.padAimExponent;
    const float scale = q * s.padLookFilter + (1.0f - q) * s.padAimFilter;
    // Yields null for an action that is missing or not filtered, and the loops below skip it.
    const auto filtered = [this](int id) { return dynamic_cast<FilteredAction*>(findAction(id)); };
    for (int id : {actMove, actStrafe})
        if (FilteredAction* a = filtered(id)) {
            a->setScale(s.padMoveFilter);
            a->setThreshold(s.padNoise);
        }
    for (int id : {actHorzView, actVertView})
        if (FilteredAction* a = filtered(id))
            a->setThreshold(0.0f);
    // An inverted turn axis stays inverted.
    for (int id : {actHorzTurn, actVertTurn})
        if (FilteredAction* a = filtered(id)) {
            const float sign = a->getScale() > 0.0f ? 1.0f : -1.0f;
            a->setScale(sign * scale);
            a->setExponent(exponent);
            a->setThreshold(s.padNoise);
        }
    if (FilteredAction* a = filtered(actSprintFire))
        a->setThreshold(s.padHairTrigger);
}

} // namespace zv
