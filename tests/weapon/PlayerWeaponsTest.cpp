// The player's gun classes: each id makes its own class with its names, its
// sounds tuned as the class wants them, its handling values, and a gun
// built whole even when none of its files is there.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "anim/AnimLogic.h"
#include "anim/KeyFrameResource.h"
#include "anim/Mesh.h"
#include "anim/Skeleton.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundDevice.h"
#include "sound/SoundEffect.h"
#include "sound/WavFile.h"
#include "tests/sound/FakeAudioDriver.h"
#include "tests/sound/SoundTestFiles.h"
#include "weapon/AMP60.h"
#include "weapon/HenryRifle.h"
#include "weapon/PlayerWeapons.h"
#include "weapon/WeaponDesc.h"

namespace {

// What the error channel receives while it lives.
class ErrorText {
public:
    ErrorText() { zv::errorLog.addStream(&mText); }
    ~ErrorText() { zv::errorLog.removeStream(&mText); }
    std::string text() const { return mText.str(); }
    bool contains(const std::string& piece) const { return text().find(piece) != std::string::npos; }

private:
    std::ostringstream mText;
};

class PlayerWeaponsTest : public testing::Test {
protected:
    void SetUp() override {
        zv::shutdownSound();
        zv::setAudioDriver(&fake);
        ASSERT_TRUE(zv::initSound());
        clearCaches();
        // The guns load their files relative to the working folder.
        mCwd = std::filesystem::current_path();
        std::filesystem::current_path(folder.path(""));
    }
    void TearDown() override {
        std::filesystem::current_path(mCwd);
        clearCaches();
        zv::clearSoundBufferCache();
        zv::clearWavFileCache();
        zv::shutdownSound();
        zv::setAudioDriver(nullptr);
    }
    static void clearCaches() {
        zv::clearWeaponDescCache();
        zv::Mesh::clearCache();
        zv::Skeleton::clearCache();
        zv::KeyFrameResource::clearCache();
        zv::AnimLogic::clearCache();
    }
    // A short WAV at each path.
    void writeWavs(std::initializer_list<const char*> paths) {
        int n = 0;
        for (const char* path : paths) {
            std::filesystem::create_directories(std::filesystem::path(folder.path(path)).parent_path());
            folder.write(path, zv::test::makeWav16(zv::test::tone(200, 1000 + 10 * n++)));
        }
    }

    zv::test::FakeAudioDriver fake;
    zv::test::ScratchFolder folder;
    std::filesystem::path mCwd;
};

TEST_F(PlayerWeaponsTest, EachIdMakesItsOwnClassWithItsNamesAndAMissingFileBreaksNothing) {
    // No file of any gun exists here: every sound, effect, picture and view
    // model fails to load, and every gun is built all the same.
    const struct {
        zv::WeaponType type;
        const char* name;
        const char* failure; // the set-up's message; null for the mounted guns
    } guns[] = {
        {zv::weaponColtNavy, "COLT REVOLVER", "failed to init COLT REVOLVER animations!"},
        {zv::weaponSpringfield, "SPRINGFIELD MUSKET", "failed to init springfield animations!"},
        {zv::weaponMorganJames, "MORGAN JAMES RIFLE", "failed to init morgan james animations!"},
        {zv::weaponHenryRifle, "HENRY RIFLE", "failed to init HENRY RIFLE animations!"},
        {zv::weaponLuger, "LUGER", "failed to init LUGER animations!"},
        {zv::weaponMauserC96, "MAUSER C96", "failed to init luger animations!"},
        {zv::weaponMP34, "MP 34", "failed to init MP 34 animations!"},
        {zv::weaponGewehr98, "GEWEHR 98", "failed to init gewehr animations!"},
        {zv::weaponNagant, "NAGANT", "failed to init NAGANT animations!"},
        {zv::weaponAR55, "AR 55", "failed to init AR 55 animations!"},
        {zv::weaponZeppelinMaxim, "ZEP MAXIM MACHINE GUN", nullptr},
        {zv::weaponShotgun, "SHOTGUN", "failed to init SHOTGUN animations!"},
        {zv::weaponGewehr98K, "GEWER 98K", "failed to init morgan james animations!"},
        {zv::weaponM7CombatRifle, "M7 RIFLE", "failed to init M7 RIFLE animations!"},
        {zv::weaponAMP60, "AMP 60", "failed to init AMP 60 animations!"},
        {zv::weaponArtillery, "HOWITZER", nullptr},
        {zv::weaponTrenchRocket, "TRENCH ROCKET", nullptr},
        {zv::weaponCannon, "10-LB PARROT RIFLE", nullptr},
    };
    for (const auto& gun : guns) {
        ErrorText errors;
        zv::Ref<zv::Weapon> w = zv::makePlayerWeaponClass(gun.type);
        ASSERT_TRUE(w.isValid()) << gun.name;
        EXPECT_EQ(w->getType(), gun.type);
        EXPECT_STREQ(w->getName(), gun.name);
        EXPECT_TRUE(errors.contains("Cannot load audio file ")) << gun.name;
        if (gun.failure)
            EXPECT_TRUE(errors.contains(std::string(gun.failure) + "\n")) << errors.text();
        EXPECT_EQ(w->fireSounds.size(), 0) << gun.name;
        EXPECT_TRUE(w->reloadSound.isNull() && w->dryFireSound.isNull()) << gun.name;
    }
    // The Maxim, the bow, the marbles and ids without a gun are made
    // elsewhere.
    for (zv::WeaponType other : {zv::weaponNone, zv::weaponMaxim, zv::weaponBow, zv::weaponStunMarbles,
                                 zv::weaponSniperRifle, zv::weaponHeavyGun})
        EXPECT_TRUE(zv::makePlayerWeaponClass(other).isNull()) << other;
}

TEST_F(PlayerWeaponsTest, SoundsAreTunedAsEachClassWantsThem) {
    writeWavs({"base/sound/weapons/springfield/fire1.wav", "base/sound/weapons/springfield/Fire4.wav",
               "base/sound/weapons/springfield/reload.wav", "base/sound/weapons/shared/emptyclick.wav",
               "base/sound/weapons/ar55/fire1.wav", "base/sound/weapons/ar55/fire2.wav",
               "base/sound/weapons/ar55/reload.wav", "base/sound/weapons/nagant/fire1.wav",
               "base/sound/weapons/shared/clipPop.wav", "base/sound/weapons/nagant/bolt.wav",
               "base/sound/cannon/cannonnear1.wav", "base/sound/cannon/cannonnear2.wav",
               "base/sound/cannon/cannonnear3.wav", "base/sound/weapons/cannon/changepitch.wav",
               "base/sound/weapons/howitzer/changeyaw.wav", "base/sound/weapons/amp60/fire1.wav",
               "base/sound/weapons/ar55/jam.wav"});

    // The Springfield's shots: the single-precision number next above 3600.
    zv::Ref<zv::Weapon> springfield = zv::makePlayerWeaponClass(zv::weaponSpringfield);
    ASSERT_EQ(springfield->fireSounds.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(springfield->fireSounds.at(i)->getLoudness(), 3600.000244f);
        EXPECT_NE(springfield->fireSounds.at(i)->getLoudness(), 3600.0f);
    }
    ASSERT_TRUE(springfield->reloadSound.isValid());
    EXPECT_EQ(springfield->reloadSound->getLoudness(), 1000.0f);
    EXPECT_TRUE(springfield->reloadSound->isRelative());
    ASSERT_TRUE(springfield->dryFireSound.isValid());
    EXPECT_EQ(springfield->dryFireSound->getLoudness(), 500.0f);

    // The AR-55 fires louder, lower and without echo; the AMP-60 borrows its
    // reload and jam sounds.
    zv::Ref<zv::Weapon> ar55 = zv::makePlayerWeaponClass(zv::weaponAR55);
    ASSERT_EQ(ar55->fireSounds.size(), 2);
    EXPECT_EQ(ar55->fireSounds.at(0)->getLoudness(), 6000.0f);
    EXPECT_EQ(ar55->fireSounds.at(0)->getPitch(), 0.8f);
    EXPECT_FALSE(ar55->fireSounds.at(0)->getEcho());
    zv::Ref<zv::Weapon> amp = zv::makePlayerWeaponClass(zv::weaponAMP60);
    ASSERT_TRUE(amp->reloadSound.isValid() && amp->jamSound.isValid());
    EXPECT_EQ(amp->reloadSound->getName(), ar55->reloadSound->getName());
    EXPECT_FALSE(amp->fireSounds.at(0)->getEcho());

    // The Nagant's clip pop keeps its loaded loudness but plays at the
    // listener; its bolt is tuned as the other sounds.
    const float loaded = zv::loadSoundEffect("base/sound/weapons/shared/clipPop.wav", false)->getLoudness();
    zv::Ref<zv::Weapon> nagant = zv::makePlayerWeaponClass(zv::weaponNagant);
    ASSERT_TRUE(nagant->lastRoundSound.isValid() && nagant->cycleSound.isValid());
    EXPECT_EQ(nagant->lastRoundSound->getLoudness(), loaded);
    EXPECT_TRUE(nagant->lastRoundSound->isRelative());
    EXPECT_EQ(nagant->cycleSound->getLoudness(), 1000.0f);

    // The cannon's three shots are one file; the howitzer's three differ.
    zv::Ref<zv::Weapon> cannon = zv::makePlayerWeaponClass(zv::weaponCannon);
    ASSERT_EQ(cannon->fireSounds.size(), 3);
    std::set<std::string> cannonFiles, howitzerFiles;
    for (int i = 0; i < 3; ++i) {
        cannonFiles.insert(cannon->fireSounds.at(i)->getName());
        EXPECT_EQ(cannon->fireSounds.at(i)->getLoudness(), 7000.0f);
    }
    EXPECT_EQ(cannonFiles.size(), 1u);
    auto& mounted = dynamic_cast<zv::MountedArtillery&>(*cannon);
    ASSERT_TRUE(mounted.pitchSound.isValid());
    EXPECT_TRUE(mounted.pitchSound->isLooping());
    EXPECT_EQ(mounted.pitchSound->getLoudness(), 3000.0f);
    EXPECT_TRUE(mounted.yawSound.isNull()); // its file is not here
    zv::Ref<zv::Weapon> howitzer = zv::makePlayerWeaponClass(zv::weaponArtillery);
    ASSERT_EQ(howitzer->fireSounds.size(), 3);
    for (int i = 0; i < 3; ++i)
        howitzerFiles.insert(howitzer->fireSounds.at(i)->getName());
    EXPECT_EQ(howitzerFiles.size(), 3u);
    auto& artillery = dynamic_cast<zv::MountedArtillery&>(*howitzer);
    ASSERT_TRUE(artillery.yawSound.isValid());
    EXPECT_EQ(artillery.yawSound->getLoudness(), 1800.0f);
}

TEST_F(PlayerWeaponsTest, HandlingValuesAreTheClassesOwn) {
    const auto make = [](zv::WeaponType type) { return zv::makePlayerWeaponClass(type); };
    // Single shots sound one by one for the revolver, the Luger and the
    // shotgun; the others group them.
    for (zv::WeaponType type : {zv::weaponColtNavy, zv::weaponLuger, zv::weaponShotgun})
        EXPECT_EQ(make(type)->soundGroupSize, 1) << type;
    for (zv::WeaponType type : {zv::weaponSpringfield, zv::weaponMP34, zv::weaponAMP60})
        EXPECT_EQ(make(type)->soundGroupSize, 7) << type;

    zv::Ref<zv::Weapon> springfield = make(zv::weaponSpringfield);
    EXPECT_TRUE(springfield->lungeEnabled);
    EXPECT_TRUE(springfield->exclusiveAim);
    EXPECT_EQ(springfield->weaponLength, 4.4f);
    EXPECT_EQ(springfield->meleeAngle, 20.0f);

    // The AR-55's sights sit 3 ahead of its turned model's placement.
    zv::Ref<zv::Weapon> ar55 = make(zv::weaponAR55);
    const zv::Matrix4& m = ar55->meshOffsetMatrix;
    EXPECT_NEAR(ar55->aimOffset.x, m.M[12], 1e-6f);
    EXPECT_NEAR(ar55->aimOffset.y, m.M[13] - 0.04f, 1e-6f);
    EXPECT_NEAR(ar55->aimOffset.z, m.M[14] + 3.0f, 1e-6f);
    EXPECT_NEAR(m.M[12], 0.86f, 1e-5f);
    EXPECT_NEAR(m.M[0], -1.0f, 1e-5f); // turned about y
    zv::Ref<zv::Weapon> amp = make(zv::weaponAMP60);
    EXPECT_EQ(amp->aimOffset.x, 0.0f);
    EXPECT_EQ(amp->aimOffset.y, -0.04f);
    EXPECT_EQ(amp->aimOffset.z, 3.0f);
    EXPECT_EQ(amp->aimOffset.w, 1.0f);

    const zv::Ref<zv::Weapon> shotgunGun = make(zv::weaponShotgun);
    auto* shotgun = dynamic_cast<zv::RaycastWeapon*>(shotgunGun.get());
    ASSERT_NE(shotgun, nullptr);
    EXPECT_EQ(shotgun->damageKind, 1);
    EXPECT_EQ(shotgun->recoilDistance, -2.5f);
    EXPECT_EQ(shotgun->meleeAngle, 80.0f);

    EXPECT_EQ(make(zv::weaponGewehr98)->meleeTimer.duration, 0.15f);
    EXPECT_TRUE(make(zv::weaponGewehr98K)->noAutoReloadWhileAiming);
    EXPECT_EQ(dynamic_cast<zv::AnimatedWeapon&>(*make(zv::weaponLuger)).mBrassDelay, 0.35f);

    // The Zeppelin's Maxim runs hotter and aims freely.
    zv::Ref<zv::Weapon> zep = make(zv::weaponZeppelinMaxim);
    auto& maxim = dynamic_cast<zv::MiniGun&>(*zep);
    EXPECT_EQ(maxim.heat.limit, 22.0f);
    EXPECT_EQ(maxim.aimLimit[0], 89.0f);
    EXPECT_EQ(maxim.aimLimit[1], 89.0f);
}

} // namespace
