// A weapon's melee blow: the rifle butt or pistol whip, its effect on a
// running reload, the target search along the barrel while the blow runs,
// the hit at a fixed moment of the swing, and the lunge that throws the
// player at a target a few metres away.

#include "ai/AiEntity.h"
#include "character/Player.h"
#include "core/ConsoleVariable.h"
#include "effects/Impacts.h"
#include "physics/PhysicsNode.h"
#include "physics/Raycast.h"
#include "sound/SoundEffect.h"
#include "weapon/Weapon.h"

namespace zv {

namespace {

// What a blow can strike, and what the cast reports.
constexpr std::uint32_t meleeGroups = 0x816AAu;
constexpr std::uint32_t meleeHints = NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT | NX_RAYCAST_NORMAL;
constexpr float meleeBlowAmount = 100.0f;

struct MeleeSettings {
    // A plain blow reaches weaponLength times this.
    float reach = 3.0f;
    // How far the lunge looks for its target, and how fast it throws.
    float lungeDistance = 9.0f;
    float lungeSpeed = 28.0f;
};

MeleeSettings& meleeSettings() {
    static MeleeSettings settings;
    static const auto reach = bindConsoleVariable("player.melee.reach", &settings.reach);
    static const auto distance = bindConsoleVariable("melee.dist", &settings.lungeDistance);
    static const auto speed = bindConsoleVariable("melee.speed", &settings.lungeSpeed);
    return settings;
}

std::uint16_t teamOf(const Object& object) {
    return object.getAiEntity().isValid() ? object.getAiEntity()->getTeam() : 0;
}

} // namespace

bool Weapon::melee() {
    if (!meleeEnabled)
        return false;
    meleeLunge = false;
    if (lowerTimer.active || fireTimer.active || meleeTimer.active)
        return false;
    // A reload nearly done (or quickened) is completed right after the blow;
    // otherwise the blow loses it. A jam goes on.
    if (!jamTimer.active && (quickReloaded || reloadTimer.progress() > reloadDoneSlack)) {
        reloadTimer.elapsed = reloadTimer.duration - 0.0001f;
    } else {
        reloadTimer.elapsed = 0.0f;
        reloadTimer.active = false;
    }
    meleeTimer.start();
    playMeleeAnimation();
    if (reloadSound.isValid())
        reloadSound->cancel();
    swishSounds.restartRandom();
    return true;
}

bool Weapon::meleeCharge() {
    if (!meleeEnabled)
        return false;
    if (!lungeEnabled)
        return melee();
    meleeLunge = true;
    if (lowerTimer.active || fireTimer.active || meleeTimer.active)
        return false;
    if (findMeleeTarget(meleeSettings().lungeDistance)) {
        Player* player = Player::current();
        Vector4 toward = meleeTarget->getPosition() - (player ? player->getPosition() : weaponOrigin(transform));
        toward.w = 0.0f;
        toward.normalize();
        // A player that cannot lunge now swings on the spot.
        if (!player || !player->launch(toward * meleeSettings().lungeSpeed))
            meleeTarget = Ref<Object>();
    }
    meleeTimer.start();
    playMeleeAnimation();
    return true;
}

bool Weapon::findMeleeTarget(float reach) {
    meleeTarget = Ref<Object>();
    const Vector4 origin = weaponOrigin(transform);
    const Vector4 barrel(-transform.M[8], -transform.M[9], -transform.M[10], 0.0f);
    NxRaycastHit hit;
    bool found = raycastClosestShapeWithin(hit, Ray(origin, barrel), reach, meleeGroups, meleeHints, NX_ALL_SHAPES);
    // Looking steeply up or down, the blow still strikes what stands in front.
    if (!found)
        found = raycastClosestShapeWithinNormalizing(hit, Ray(origin, Vector4(barrel.x, 0.0f, barrel.z, 0.0f)), reach,
                                                     meleeGroups, meleeHints, NX_ALL_SHAPES);
    if (!found || !hit.shape)
        return false;
    const ActorUserData* data = getActorUserData(&hit.shape->getActor());
    Ref<Object> owner = data ? data->owner.lock() : Ref<Object>();
    if (owner.isNull())
        return false;
    meleeTarget = owner;
    meleeDamage.amount = meleeBlowAmount;
    meleeDamage.type = meleeLunge ? damageStab : damageMelee;
    meleeDamage.sourcePosition = origin;
    meleeDamage.hitPoint = Vector4(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z, 1.0f);
    meleeDamage.hitNormal = Vector4(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z, 0.0f);
    meleeDamage.direction =
        Vector4(barrel.x * meleeForce, barrel.y * meleeForce, barrel.z * meleeForce, transform.M[11]);
    meleeDamage.alternateKill = meleeLunge ? 0 : 1;
    meleeDamage.fromPlayer = 1;
    // What a bullet's record carries too: the destructibles break the piece
    // struck.
    meleeDamage.hitShape = hit.shape;
    // Friends are never struck.
    if (owner->getKind() == npcObjectKind) {
        const Player* player = Player::current();
        if (player && (teamOf(*owner) & teamOf(*player)) != 0) {
            meleeTarget = Ref<Object>();
            return false;
        }
    }
    return true;
}

void Weapon::stepMelee(float dt) {
    // The search repeats every frame of the swing until something is found.
    if (meleeTarget.isNull())
        findMeleeTarget(weaponLength * meleeSettings().reach);
    if (meleeTimer.elapsed <= meleeHitTime && meleeHitTime <= meleeTimer.elapsed + dt)
        meleeHit();
    meleeTimer.advance(dt);
    if (meleeTimer.elapsed > meleeTimer.duration) {
        meleeTimer.active = false;
        meleeTarget = Ref<Object>();
        if (loadedRounds == 0)
            reload();
    }
}

bool Weapon::meleeHit() {
    if (meleeTarget.isNull())
        return false;
    // The handle keeps the target alive through its own damage handling.
    const Ref<Object> target = meleeTarget;
    DamageResult result;
    target->applyDamage(meleeDamage, &result);
    pmaterial::playSmack(meleeDamage.hitPoint);
    meleeTarget = Ref<Object>();
    return true;
}

} // namespace zv
