// A weapon's values from its gun file's merged parameter set.

#include "sound/SoundEffect.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponDesc.h"

namespace zv {

// The readers report whether the set held the key; that result matters for automatic, unaimTime
// and burstSize, which need an inversion, a fallback or a conversion. Derived values are worked
// out after the keys they depend on, so the order of those lines counts.
void Weapon::readParameters(const Ref<WeaponDesc>& desc) {
    // A null description leaves every field as it was.
    if (desc.isNull())
        return;
    const WeaponDatumSet& set = desc->merged;
    weaponClass = desc->weaponClass;
    // The file's "automatic 0" makes a weapon semi-automatic; a file that
    // does not say fires automatically.
    bool automatic = !semiAutomatic;
    // The key has the opposite sense of the field, so it goes through a local that starts as the
    // inverse: "automatic 0" reads false and sets semiAutomatic to true.
    if (set.readBool("automatic", automatic))
        semiAutomatic = !automatic;
    set.readBool("infiniteAmmo", infiniteAmmo);
    set.readBool("ironSights", ironSights);
    set.readBool("reticle", reticle);
    set.readBool("ironSightBob", ironSightBob);
    set.readFloat("scaryness", scaryness);
    set.readFloat("aimZoom", aimZoom);
    set.readInt("carriedAmmo", carriedAmmo);
    set.readInt("loadedAmmo", loadedAmmo);
    // Tested after the read, so the file's own value decides: a carriedAmmo of 0 sets the flag, 1
    // does not.
    if (carriedAmmo < 1)
        noReserve = true;
    set.readFloatPair("damage", damage[0], damage[1]);
    set.readFloat("damageForce", damageForce);
    set.readFloat("meleeTime", meleeTimer.duration);
    set.readFloat("meleeHitTime", meleeHitTime);
    set.readFloat("duckAimBloom", duckAimBloom);
    set.readFloat("standAimBloom", standAimBloom);
    set.readFloat("runAimBloom", runAimBloom);
    set.readFloat("zoomAimBloom", zoomAimBloom);
    set.readFloat("zoomAimBloomHalfLife", zoomAimBloomHalfLife);
    set.readFloat("aimBloomHalfLife", aimBloomHalfLife);
    set.readFloat("aimBloomFire", aimBloomFire);
    set.readFloat("aimBloomReady", aimBloomReady);
    set.readFloat("aimBloomLook", aimBloomLook);
    set.readFloat("fireDelay", fireDelay);
    set.readFloat("fireTime", fireTimer.duration);
    set.readFloat("reloadTime", reloadTimer.duration);
    set.readFloat("readyTime", readyTimer.duration);
    set.readFloat("tempLowerTime", lowerTimer.duration);
    // The same key fills both timers, so lowering and raising take equally long.
    set.readFloat("tempLowerTime", raiseTimer.duration);
    set.readFloat("recoilTime", recoilTime);
    set.readFloat("recoilRecoverTime", recoilRecoverTime);
    set.readFloat("lookLagDecay", lookLagDecay);
    set.readFloat("lookLagScale", lookLagScale);
    set.readFloat("aimTime", aimInTimer.duration);
    // Needs aimTime read first: an aimTime of 0.2 with no unaimTime gives 0.26.
    if (!set.readFloat("unaimTime", aimOutTimer.duration))
        aimOutTimer.duration = aimInTimer.duration * 1.3f;
    set.readBool("softBurst", softBurst);
    // The reader takes a signed integer and the field is unsigned, hence the local.
    std::int32_t burst = static_cast<std::int32_t>(burstSize);
    if (set.readInt("burstSize", burst))
        burstSize = static_cast<std::uint32_t>(burst);
    set.readFloatPair("sweetSpot", sweetSpot[0], sweetSpot[1]);
    set.readFloat("rattle", rattle);
    set.readFloat("recoilDistance", recoilDistance);
    set.readFloat("recoilAngle", recoilAngle);
    set.readFloat("recoilSecondary", recoilSecondary);
    set.readFloat("soundRadius", soundRadius);
    set.readFloats("muzzleClimb", muzzleClimb, 4);
    set.readFloats("aimMuzzleClimb", aimMuzzleClimb, 4);
    set.readFloatPair("aimLimit", aimLimit[0], aimLimit[1]);
    set.readFloatPair("aimAngle", aimAngle[0], aimAngle[1]);
    set.readFloats("meshOffset", &meshOffset.x, 3);
    // Elements 12 to 14 are the matrix's translation. They must be refreshed whenever meshOffset
    // is read, or matrix and vector disagree.
    meshOffsetMatrix.M[12] = meshOffset.x;
    meshOffsetMatrix.M[13] = meshOffset.y;
    meshOffsetMatrix.M[14] = meshOffset.z;
    set.readFloats("aimOffset", &aimOffset.x, 3);
    set.readFloats("flareOffset", &flareOffset.x, 3);
    set.readFloats("loweredOffset", &loweredOffset.x, 3);
    set.readFloatPair("loweredAngle", loweredAngle[0], loweredAngle[1]);
    set.readFloat("reloadDoneSlack", reloadDoneSlack);
    // One burst sound covers a hard burst.
    if (burstSize != 0 && !softBurst)
        soundGroupSize = static_cast<std::int32_t>(burstSize);
    // Follows the reload time read above: 2.5 gives 5.5.
    jamTimer.duration = reloadTimer.duration + 3.0f;
}

// The upgrades go into the description found by type, not straight into the weapon; reading the
// whole set again then brings the fields and the values derived from them up to date.
void Weapon::applyUpgrades(const UpgradeTable& table) {
    Ref<WeaponDesc> desc = getWeaponDescForType(getType());
    if (desc.isValid()) {
        desc->applyUpgrades(table);
        readParameters(desc);
    }
    buildFireSoundBanks();
    // Every sound of the weapon is heard over the others.
    for (SoundPool* pool : {&fireSounds, &burstSounds, &loopStartSounds, &loopSounds, &swishSounds})
        for (int i = 0; i < pool->size(); ++i)
            if (pool->at(i).isValid())
                pool->at(i)->setPriority(100);
    // The list holds copies of the references, which is enough because setPriority acts on the
    // sound they point to.
    for (const Ref<SoundEffect>& sound : {aimInSound, aimOutSound, cycleSound, quickReloadSound, lastRoundSound,
                                          reloadSound, dryFireSound, readySound, jamSound, jamNotifySound})
        if (sound.isValid())
            sound->setPriority(100);
}

} // namespace zv
