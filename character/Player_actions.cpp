// The player's view services and small shared actions: the eye point and
// view angles, sprinting, aiming, jumping, items, the mount, the tutorial
// prompt and the use target.
#include <cmath>

#include "character/Player.h"
#include "core/Random.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsWorld.h"
#include "physics/Raycast.h"
#include "scene/VisibleSet.h"
#include "weapon/MiniGun.h"
#include "weapon/MountedArtillery.h"
#include "world/Event.h"
#include "world/ItemObject.h"
#include "world/Trigger.h"
#include "world/TriggerObject.h"

namespace zv {

namespace {

// The pitch stops short of straight up and down.
constexpr float pitchLimit = 89.0f;

// Takes the item. A weapon that comes into the hand shows on the display's
// weapon panels; rounds taken for the weapons held show on its counters. A
// taken item ends with the frame (its lifetime is 0).
void takeItem(Player& player, ItemObject& item) {
    const Weapon* held = player.mainWeapons.activeWeapon();
    item.pickUp(player);
    if (player.mainWeapons.activeWeapon() != held)
        player.hud.onWeaponChanged();
    else if (item.getLifetime() == 0.0f)
        player.hud.showAmmo();
}

} // namespace

void cancelTargetUse(const Ref<Object>& target) {
    if (auto* volume = dynamic_cast<TriggerObject*>(target.get()))
        volume->cancelUse();
}

Vector4 Player::getViewOrigin() const {
    Vector4 e = PlayerBase::getViewOrigin();
    e.y -= eyeDrop;
    e.w = 1.0f;
    if (landingDip <= 0.0f)
        return e;
    // After a landing the eye is pulled to the body and then rises back as
    // the dip decays; it never strays more than a unit from the body.
    const Vector4 p = getPosition();
    const float k = 1.0f - landingDip;
    Vector4 d((e.x - p.x) * k, (e.y - p.y) * k, (e.z - p.z) * k, 0.0f);
    if (d.length() > 1.0f)
        d.normalize();
    return {p.x + d.x, p.y + d.y, p.z + d.z, 1.0f};
}

Matrix4 Player::getEyeMatrix() const {
    // The view matrix already stands at the player's own view origin; the
    // weapon's animation moves the view from there.
    Matrix4 eye;
    Matrix4::multiply(eye, getViewMatrix(), weaponCamera);
    return eye;
}

void Player::setViewAngles(float pitch, float yaw) {
    viewAngles[0] = std::clamp(pitch, -pitchLimit, pitchLimit);
    viewAngles[1] = std::fmod(yaw, 360.0f);
}

void Player::kickView(float minPitch, float minYaw, float maxPitch, float maxYaw) {
    const float u1 = globalRandom.nextFloat();
    const float u2 = globalRandom.nextFloat();
    viewAngles[0] += minPitch + (maxPitch - minPitch) * u2;
    viewAngles[1] += minYaw + (maxYaw - minYaw) * u1;
}

bool Player::isSprinting() const {
    const Action* sprint = findAction(actSprint);
    return !noSprint && exhaustion < 35.0f && sprint && sprint->isActive();
}

bool Player::isDucking() const {
    const Action* duck = findAction(actDuck);
    return duck && duck->isActive();
}

void Player::startAiming() {
    Weapon* weapon = mainWeapons.activeWeapon();
    if (!mainWeapons.hasLowered() && weapon) {
        weapon->aimIn(false);
        if (hintFlags[1]) {
            hintFlags[1] = false;
            clearTutorialPrompt();
        } else if (hintFlags[3] && weapon->getType() == weaponStunMarbles) {
            hintFlags[3] = false;
            clearTutorialPrompt();
        }
    } else {
        // Nothing to aim: a plain zoom of the view.
        targetFieldOfView = playerSettings.fov * 0.8f;
    }
    hud.showAmmo();
}

void Player::stopAiming() {
    if (Weapon* weapon = mainWeapons.activeWeapon())
        weapon->aimOut(false);
    targetFieldOfView = playerSettings.fov;
}

bool Player::jump(float speed) {
    if (!isOnGround() || sliding || woundedInBattle || speedFactor <= 0.1f)
        return false;
    setPendingPlatform(WeakRef<Object>());
    velocity.y = speed;
    grounded = false;
    groundGraceTimer = 0.0f;
    if (Weapon* weapon = mainWeapons.activeWeapon())
        weapon->addBloom(2.0f);
    return true;
}

bool Player::launch(const Vector4& v) {
    if (!isOnGround() || sliding)
        return false;
    velocity = v;
    grounded = false;
    groundGraceTimer = 0.0f;
    if (Weapon* weapon = mainWeapons.activeWeapon())
        weapon->addBloom(1.0f);
    return true;
}

void Player::touchItem(const Ref<Object>& item) {
    if (item.isNull())
        return;
    if (usableItem.isNull()) {
        usableItem = item;
        return;
    }
    // Of the items touched in a frame, the one most nearly in view.
    const Vector4 view = getViewDirection();
    const Vector4 p = getPosition();
    const auto facing = [&](const Ref<Object>& o) {
        Vector4 d = o->getPosition() - p;
        d.w = 0.0f;
        d.normalize();
        return d.x * view.x + d.y * view.y + d.z * view.z;
    };
    if (facing(item) > facing(usableItem))
        usableItem = item;
}

void Player::pickUpStep() {
    auto* item = dynamic_cast<ItemObject*>(usableItem.get());
    const bool mounted = mainWeapons.isActiveWeaponMounted();
    if (item) {
        const bool mountable = item->isMountedGun() && item->isEnabled() && item->canBeMountedBy(this) && !mounted;
        if (mountable)
            hud.setPrompt(item->getWeaponType(), true, std::u16string());
        if (!noPickUp) {
            const std::int32_t type = item->getWeaponType();
            if (type == weaponStickGrenade) {
                takeItem(*this, *item);
            } else if (Weapon* have = mainWeapons.findWeapon(type).get()) {
                if (!have->isAmmoFull())
                    takeItem(*this, *item);
            } else if (!mainWeapons.isFull()) {
                takeItem(*this, *item);
            } else if (!mounted && item->isEnabled() && !item->isMountedGun()) {
                hud.setPrompt(item->getWeaponType(), false, std::u16string());
            }
        }
    }
    // An item stays usable only while it is touched every frame.
    usableItem = Ref<Object>();
}

void Player::leaveMount() {
    if (mountedObject.isNull())
        return;
    auto* item = dynamic_cast<ItemObject*>(mountedObject.get());
    // A gun on a carriage stays turned where it was aimed, its own lag
    // behind the view included: taken again, the view starts there.
    if (auto* gun = dynamic_cast<MountedArtillery*>(mainWeapons.activeWeapon()); gun && item) {
        const std::int32_t type = gun->getType();
        if (type == weaponCannon || type == weaponArtillery || type == weaponTrenchRocket) {
            float pitchLag = 0.0f, yawLag = 0.0f;
            gun->getLookLag(pitchLag, yawLag);
            item->setStoredAim(viewAngles[0] + pitchLag, viewAngles[1] + yawLag);
        }
    }
    setFreeFlight(false);
    Matrix4 placed;
    Matrix4::multiply(placed, mountedObject->getTransform(), mountOffset);
    setTransform(placed);
    hintFlags[0] = false;
    resetMotion();
    // The mount keeps the machine gun's heat until someone takes it again.
    if (auto* gun = dynamic_cast<MiniGun*>(mainWeapons.activeWeapon()); gun && item) {
        item->setHeat(gun->getHeat());
        item->setOverheated(gun->isOverheated());
    }
    mainWeapons.dropActiveWeapon(false);
    stopAiming();
    if (item)
        item->setUser(Ref<Object>());
    mountedObject = Ref<Object>();
    Vector4 p = getPosition();
    placeOnGround(p);
    p.y += 2.0f;
    setPosition(p);
}

void Player::lateUpdate() {
    if (!inFormation && mountedObject.isValid()) {
        auto* item = dynamic_cast<ItemObject*>(mountedObject.get());
        if (item) {
            const Matrix4 mount = mountedObject->getTransform();
            Vector4 pivot = item->getPivotPoint();
            Vector4 point = item->getMountPoint();
            pivot.w = point.w = 0.0f;
            const Matrix4 eye = getEyeMatrix();
            const Vector4 base = mountedObject->getPosition();
            float p[3] = {base.x, base.y, base.z};
            for (int r = 0; r < 3; ++r)
                p[r] += mount.M[r] * pivot.x + mount.M[4 + r] * pivot.y + mount.M[8 + r] * pivot.z +
                        eye.M[r] * point.x + eye.M[4 + r] * point.y + eye.M[8 + r] * point.z;
            setPosition(Vector4(p[0], p[1], p[2], 1.0f));
        }
    }
    // The weapons follow the view, put-away ones included. The view models
    // are drawn in eye space, where only the view's spring sway moves them;
    // the weapon in hand writes its animation's camera motion anew each frame.
    const Matrix4 view = getViewMatrix();
    weaponCamera.setIdentity();
    for (WeaponInventory* inventory : {&mainWeapons, &secondWeapons, &thirdWeapons}) {
        if (Weapon* weapon = inventory->activeWeapon())
            weapon->setViewMatrix(viewSway.getSpringMatrix());
        inventory->update(getLastPhysicsStep(), view);
    }
}

void Player::addToVisibleSet(VisibleSet& set) {
    if (getHealth() <= 0.0f || cutsceneActive)
        return;
    for (WeaponInventory* inventory : {&mainWeapons, &secondWeapons, &thirdWeapons})
        inventory->addToVisibleSet(set);
    hud.addMapToRenderList(set.foregroundMeshes);
}

void Player::clearTutorialPrompt() {
    tutorialTimer = 0.0f;
    if (tutorialObject.isValid()) {
        tutorialObject->postEvent(Ref<Event>(new Event));
        tutorialObject = Ref<Object>();
    }
    hud.setMessage(std::u16string());
}

void Player::setInteractTarget(const Ref<Object>& target, const std::u16string& prompt) {
    if (target.get() != interactTarget.get())
        interactTarget = target;
    hud.setPrompt(PlayerHUD::usePromptKind, false, getActionBindingText(prompt));
}

void Player::clearInteractTarget(Ref<Object> released) {
    released = Ref<Object>();
    if (interactTarget.isValid())
        hud.clearPrompt();
    if (interactLatch) {
        cancelTargetUse(interactTarget);
        interactLatch = false;
    }
    interactTarget = Ref<Object>();
}

float Player::getUseProgress() const {
    auto* volume = dynamic_cast<TriggerObject*>(interactTarget.get());
    if (!volume)
        return interactTarget.isValid() ? 0.0f : -1.0f;
    const Ref<Trigger> trigger = volume->getTrigger();
    if (trigger.isNull() || trigger->useTime == 0.0f)
        return 0.0f;
    return trigger->useCountdown / trigger->useTime;
}

} // namespace zv
