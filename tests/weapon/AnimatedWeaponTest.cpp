// The animated weapon: its set-up from a view model the content builder's
// writer makes (bones, states and their fall-backs), the animation speeds
// fitted to the gun file, the state a shot plays, the smoke after a shot
// and where the model sits in the eye's space.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "anim/AnimLogic.h"
#include "anim/KeyFrameResource.h"
#include "anim/Mesh.h"
#include "anim/MeshInstance.h"
#include "anim/Pose.h"
#include "anim/Skeleton.h"
#include "anim/SkinnedModel.h"
#include "core/ConsoleVariable.h"
#include "render/ImageResource.h"
#include "scene/VisibleSet.h"
#include "sound/SoundEffect.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SilentSound.h"
#include "effects/PEffect.h"
#include "tests/support/TestFolder.h"
#include "tools/content/Units.h"
#include "tools/content/ViewModels.h"
#include "weapon/AnimatedWeapon.h"
#include "weapon/SmokeNode.h"
#include "weapon/WeaponDesc.h"
#include "world/UpgradeTable.h"

namespace {

// An animated weapon over a view model's files; its gun file is the Colt's.
class TestGun : public zv::AnimatedWeapon {
public:
    explicit TestGun(const content::ViewModel& m, const std::string& muzzle = "muzzle_jt") {
        setMuzzleEffect("base/particle/muzzle/flash.pfx");
        ok = setup(m.meshPath, m.skeletonPath, m.logicPath, "Camera_jt", muzzle, "hammer_jt", "");
    }
    zv::WeaponType getType() const override { return zv::weaponColtNavy; }

    bool ok = false;
};

class AnimatedWeaponTest : public testing::Test {
protected:
    void SetUp() override { clearCaches(); }
    void TearDown() override { clearCaches(); }

    static void clearCaches() {
        zv::clearWeaponDescCache();
        zv::Mesh::clearCache();
        zv::Skeleton::clearCache();
        zv::KeyFrameResource::clearCache();
        zv::AnimLogic::clearCache();
        zv::PEffect::clearCache();
    }

    static void dropClip(content::ViewModel& m, const std::string& state) {
        std::erase_if(m.clips, [&state](const content::ViewModelClip& c) { return c.state == state; });
    }
    static content::ViewModelClip& clip(content::ViewModel& m, const std::string& state) {
        return *std::find_if(m.clips.begin(), m.clips.end(),
                             [&state](const content::ViewModelClip& c) { return c.state == state; });
    }

    // Writes the model and makes a gun of it tuned by the gun file's text.
    zv::Ref<TestGun> gun(const content::ViewModel& m, const std::string& gunFile = "",
                         const std::string& muzzle = "muzzle_jt") {
        EXPECT_TRUE(content::writeViewModel(m));
        folder.write("base/weapon/coltnavy.gun", gunFile + "\n");
        // A flash of a few sparks that last a moment.
        folder.write("base/particle/muzzle/flash.part", "Count 4\nOneShot\nHabitAlphaFade\n{\nFadeInTime 0\n"
                                                        "FadeOutTime 0.1\nLifeTime 0.3\n}\n");
        folder.write("base/particle/muzzle/flash.pfx", "System base/particle/muzzle/flash.part\n");
        zv::Ref<TestGun> g(new TestGun(m, muzzle));
        g->applyUpgrades(zv::UpgradeTable());
        return g;
    }

    static float speedOf(const zv::AnimState* s) { return zv::halfToFloat(s->speedMax); }

    zv::test::TestFolder folder{"animweapon", true};
};

TEST_F(AnimatedWeaponTest, TheColtsViewModelSetsUpWithEveryBoneAndState) {
    zv::test::LogCapture errors(zv::errorLog), warnings(zv::warningLog);
    const content::ViewModel m = content::gunViewModel();
    zv::Ref<TestGun> g = gun(m);
    ASSERT_TRUE(g->ok);
    EXPECT_FALSE(errors.contains("BONE")) << errors.text();
    EXPECT_FALSE(warnings.contains("missing animation")) << warnings.text();
    EXPECT_EQ(g->viewModel.get(), g->mModel.get());
    for (const zv::PoseBone* bone : {g->mHeadBone, g->mMuzzleBone, g->mHammerBone})
        EXPECT_NE(bone, nullptr);
    EXPECT_EQ(g->mBrassBone, nullptr);
    for (const zv::AnimState* s : {g->mIdleAnim, g->mFidgetAnim, g->mRunAnim, g->mAimAnim, g->mReadyAnim,
                                   g->mFireAnim, g->mAimFireAnim, g->mReloadAnim, g->mJamAnim, g->mMeleeAnim[0],
                                   g->mMeleeAnim[1]})
        EXPECT_NE(s, nullptr);
    EXPECT_NE(g->mLoweredAnim, g->mIdleAnim);
    EXPECT_TRUE(g->meleeEnabled);
    EXPECT_TRUE(g->mSmoke.isValid());
    // The head's rest is the eye bone's place in the model.
    EXPECT_NEAR(g->mHeadRest.M[13], content::units(0.1f), 1e-5f);
    EXPECT_NEAR(g->mHeadRest.M[14], content::units(0.5f), 1e-5f);
    EXPECT_NEAR(g->mHeadRestInverse.M[14], -content::units(0.5f), 1e-5f);
}

TEST_F(AnimatedWeaponTest, MissingBonesAreLoggedAndFallBack) {
    content::ViewModel m = content::gunViewModel();
    m.bones[static_cast<std::size_t>(content::findViewModelBone(m, "hammer_jt"))].name = "cock_jt";
    zv::test::LogCapture errors(zv::errorLog);
    zv::Ref<TestGun> g = gun(m, "flareOffset 0.1 0.2 -3", "barrel_jt");
    ASSERT_TRUE(g->ok);
    EXPECT_TRUE(errors.contains("no MUZZLE BONE named 'barrel_jt' in skeleton '" + m.skeletonPath + "'\n"))
        << errors.text();
    EXPECT_TRUE(errors.contains("no HAMMER BONE named 'hammer_jt' in skeleton '" + m.skeletonPath + "'\n"));
    EXPECT_EQ(g->mMuzzleBone, nullptr);
    EXPECT_EQ(g->mHammerBone, nullptr);
    // No muzzle: no smoke, and the flash sits at flareOffset in the view
    // model's space; no hammer: the hammer effect sits at the model.
    EXPECT_TRUE(g->mSmoke.isNull());
    zv::Matrix4 at;
    at.setTranslation(zv::Vector3(5.0f, 0.0f, 0.0f));
    g->setTransform(at);
    g->advance(0.01f, true);
    const zv::Matrix4 model = g->getViewModelTransform();
    const zv::Vector4 muzzle = g->getMuzzlePosition();
    const zv::Vector4 expected = zv::Vector4::transformed(model, zv::Vector4(0.1f, 0.2f, -3.0f, 1.0f));
    EXPECT_NEAR(muzzle.x, expected.x, 1e-4f);
    EXPECT_NEAR(muzzle.y, expected.y, 1e-4f);
    EXPECT_NEAR(muzzle.z, expected.z, 1e-4f);
    EXPECT_NEAR(g->getMuzzleTransform().M[14], expected.z, 1e-4f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(g->getHammerTransform().M[i], model.M[i]) << i;
}

TEST_F(AnimatedWeaponTest, MissingStatesAreReportedAndFallBack) {
    content::ViewModel m = content::gunViewModel();
    dropClip(m, "Lowered");
    dropClip(m, "Melee1");
    dropClip(m, "Melee2");
    dropClip(m, "Run");
    ASSERT_TRUE(content::writeViewModel(m));
    // A state whose clip cannot be read plays nothing.
    std::filesystem::remove(m.animationFolder + "aimfire.anim");
    zv::test::LogCapture warnings(zv::warningLog);
    folder.write("base/weapon/coltnavy.gun", "\n");
    zv::Ref<TestGun> g(new TestGun(m));
    g->applyUpgrades(zv::UpgradeTable());
    ASSERT_TRUE(g->ok);
    for (const char* name : {"mRunAnim", "mMeleeAnim[0]", "mMeleeAnim[1]", "mLoweredAnim", "mAimFireAnim"})
        EXPECT_TRUE(warnings.contains(m.logicPath + " missing animation " + std::string(name) + "\n")) << name;
    EXPECT_FALSE(warnings.contains("mIdleAnim"));
    EXPECT_FALSE(warnings.contains("mFidgetAnim"));
    EXPECT_EQ(g->mLoweredAnim, g->mIdleAnim);
    EXPECT_EQ(g->mAimFireAnim, nullptr);
    EXPECT_EQ(g->mMeleeAnim[0], nullptr);
    EXPECT_FALSE(g->meleeEnabled);

    // Lowering plays the idle state; sprinting asks for nothing.
    g->setStance(0);
    g->lower();
    g->advance(0.1f, true);
    EXPECT_EQ(g->mAnimLogic->getCurrentState(0), g->mIdleAnim);
    // Aimed past half way the plain Fire plays.
    g->aiming = true;
    g->aimInTimer.duration = 1.0f;
    g->aimInTimer.elapsed = 0.9f;
    EXPECT_EQ(g->fireState(), g->mFireAnim);

    zv::Ref<zv::Weapon> none(new TestGun(content::ViewModel{}));
    EXPECT_FALSE(static_cast<TestGun&>(*none).ok);
    none->advance(0.01f, true);
}

TEST_F(AnimatedWeaponTest, AShotPlaysAimFireOnlyWhenAimedPastHalfWay) {
    zv::Ref<TestGun> g = gun(content::gunViewModel(), "aimTime 1 loadedAmmo 6");
    const struct {
        float aimed;
        bool aimFire;
    } cases[] = {{0.0f, false}, {0.5f, false}, {0.51f, true}, {1.0f, true}};
    for (const auto& c : cases) {
        g->aimInTimer.elapsed = c.aimed;
        EXPECT_EQ(g->fireState(), c.aimFire ? g->mAimFireAnim : g->mFireAnim) << c.aimed;
    }

    // The trigger enters the fire state at once; a stop request leaves it
    // and lets go of the trigger, unless fire animations are off.
    g->aimInTimer.elapsed = 0.0f;
    g->setAmmo(6, 0);
    g->pullTrigger();
    g->advance(0.01f, true);
    EXPECT_EQ(g->loadedRounds, 5);
    EXPECT_EQ(g->mAnimLogic->getCurrentState(0), g->mFireAnim);
    zv::ConsoleVariableBase* fireAnim = zv::findConsoleVariable("gun.fireanim");
    ASSERT_NE(fireAnim, nullptr);
    fireAnim->setFromString("0");
    g->stopFireAnimation();
    EXPECT_EQ(g->fireStopFade, 1.0f);
    g->updateFiring(0.0f);
    EXPECT_TRUE(g->mStopFireAnim);
    fireAnim->reset();
    g->updateFiring(0.0f);
    EXPECT_FALSE(g->mStopFireAnim);
}

TEST_F(AnimatedWeaponTest, SpeedsAreFittedToTheGunFilesTimings) {
    content::ViewModel m = content::gunViewModel();
    clip(m, "Fire").length = 1.0f;
    clip(m, "Melee1").length = 1.0f;
    clip(m, "Reload").length = 2.0f;
    clip(m, "JamReload").length = 3.0f;
    ASSERT_TRUE(content::writeViewModel(m));
    folder.write("base/weapon/coltnavy.gun", "fireTime 0.5\nmeleeTime 1.0\nmeleeHitTime 0.3\nreloadTime 1.0\n");
    zv::Ref<TestGun> g(new TestGun(m));
    g->cycleSound.reset(new zv::test::SilentSound);
    g->reloadSound.reset(new zv::test::SilentSound);
    g->applyUpgrades(zv::UpgradeTable());
    EXPECT_EQ(speedOf(g->mFireAnim), 2.0f);
    EXPECT_EQ(speedOf(g->mAimFireAnim), 2.0f);
    EXPECT_EQ(g->cycleSound->getPitch(), 2.0f);
    // 0.8 of the blow's length in the melee time is raised to the clip's own
    // pace; the hit time is divided by it.
    EXPECT_EQ(speedOf(g->mMeleeAnim[0]), 1.0f);
    EXPECT_NEAR(g->meleeHitTime, 0.3f, 1e-6f);
    // The reload plays twice as fast; the jam lasts the reload time scaled
    // by its clip against the reload's fitted one: 1 x 3 / 1.
    EXPECT_EQ(speedOf(g->mReloadAnim), 2.0f);
    EXPECT_EQ(speedOf(g->mJamAnim), 2.0f);
    EXPECT_EQ(g->reloadSound->getPitch(), 2.0f);
    EXPECT_NEAR(g->jamTimer.duration, 3.0f, 1e-5f);
}

TEST_F(AnimatedWeaponTest, ClipsWithoutLengthLeaveSpeedsAndTheJamAlone) {
    content::ViewModel m = content::gunViewModel();
    clip(m, "Reload").length = 0.0f;
    ASSERT_TRUE(content::writeViewModel(m));
    // A Fire state that plays nothing.
    std::filesystem::remove(m.animationFolder + "fire.anim");
    zv::Ref<TestGun> g = gun(m, "fireTime 0.5\nreloadTime 2\ntempLowerTime 0\n");
    const zv::AnimState defaults;
    EXPECT_EQ(g->mFireAnim->speedMax, defaults.speedMax);
    EXPECT_EQ(g->mReloadAnim->speedMax, defaults.speedMax);
    // The jam keeps the base's time: no division by the empty clip.
    EXPECT_EQ(g->jamTimer.duration, 5.0f);
    for (const zv::AnimState& s : g->mAnimLogic->states) {
        EXPECT_GT(zv::halfToFloat(s.speedMin), 0.0f) << s.name;
        EXPECT_TRUE(std::isfinite(zv::halfToFloat(s.speedMax))) << s.name;
    }
    // A jam still ends.
    g->setAmmo(0, 0);
    g->jamTimer.active = true;
    for (int i = 0; i < 600 && g->isJammed(); ++i)
        g->advance(0.01f, true);
    EXPECT_FALSE(g->isJammed());
}

TEST_F(AnimatedWeaponTest, OneShotsSmokeFadesInOverTwoSecondsThenOutOverFive) {
    zv::Ref<TestGun> g = gun(content::gunViewModel(), "loadedAmmo 6 fireTime 0.35 automatic 0");
    ASSERT_TRUE(g->mSmoke.isValid());
    g->setAmmo(6, 0);
    zv::VisibleSet set;
    g->pullTrigger();
    g->advance(0.01f, true);
    ASSERT_EQ(g->loadedRounds, 5);
    g->letGoTrigger();
    EXPECT_EQ(g->mSmokeTime, 5.0f);
    const struct {
        float until, intensity;
    } ramp[] = {{1.0f, 0.5f}, {2.0f, 1.0f}, {4.5f, 0.5f}, {6.5f, 0.1f}};
    float now = 0.01f;
    for (const auto& r : ramp) {
        for (; now < r.until - 1e-4f; now += 0.01f)
            g->advance(0.01f, true);
        EXPECT_NEAR(g->mSmoke->intensity, r.intensity, 0.02f) << r.until;
    }
    g->addToVisibleSet(set);
    EXPECT_EQ(set.renderNodes.count, 1u);
    set.clear();
    for (int i = 0; i < 100; ++i)
        g->advance(0.01f, true);
    g->addToVisibleSet(set);
    EXPECT_EQ(set.renderNodes.count, 0u);

    // Made with "smoke" off, a gun never smokes.
    zv::ConsoleVariableBase* smoke = zv::findConsoleVariable("smoke");
    ASSERT_NE(smoke, nullptr);
    smoke->setFromString("0");
    zv::Ref<TestGun> quiet(new TestGun(content::gunViewModel()));
    smoke->reset();
    EXPECT_TRUE(quiet->mSmoke.isNull());
}

TEST_F(AnimatedWeaponTest, TheModelSitsInFrontOfTheEyeAndIsHiddenWhenLowered) {
    zv::Ref<TestGun> g = gun(content::gunViewModel(), "tempLowerTime 0.5");
    g->startDraw();
    // The view model is placed in eye space: the view hands the weapon only
    // its spring sway.
    g->setViewMatrix(zv::Matrix4());
    for (int i = 0; i < 150; ++i)
        g->advance(0.01f, true);
    EXPECT_FALSE(g->readyTimer.active);
    // At rest the eye bone lands on the eye.
    EXPECT_NEAR(g->meshOffsetMatrix.M[13], -content::units(0.1f), 0.01f);
    EXPECT_NEAR(g->meshOffsetMatrix.M[14], -content::units(0.5f), 0.01f);
    const zv::Matrix4& w = g->mModel->instance->world;
    zv::Vector4 muzzle(g->mMuzzleBone->world.M[12], g->mMuzzleBone->world.M[13], g->mMuzzleBone->world.M[14],
                       1.0f);
    muzzle = zv::Vector4::transformed(w, muzzle);
    // Past the near plane and well inside a 60 degree view.
    EXPECT_LT(muzzle.z, -0.5f);
    EXPECT_LT(std::fabs(muzzle.x) / -muzzle.z, 0.5f);
    EXPECT_LT(std::fabs(muzzle.y) / -muzzle.z, 0.5f);

    zv::VisibleSet set;
    g->addToVisibleSet(set);
    EXPECT_EQ(set.foregroundMeshes.count, 1u);
    set.clear();
    g->lower();
    for (int i = 0; i < 48; ++i)
        g->advance(0.01f, true);
    EXPECT_EQ(g->mAnimLogic->getCurrentState(0), g->mLoweredAnim);
    g->addToVisibleSet(set);
    EXPECT_EQ(set.foregroundMeshes.count, 0u);
}

TEST_F(AnimatedWeaponTest, SprintingRunsAndStoppingLeavesTheRun) {
    zv::Ref<TestGun> g = gun(content::gunViewModel());
    g->setStance(0);
    for (int i = 0; i < 50; ++i)
        g->advance(0.01f, true);
    EXPECT_EQ(g->mAnimLogic->getCurrentState(0), g->mRunAnim);
    EXPECT_EQ(g->mRunAnim->getStatus(), zv::AnimState::statusActive);
    g->setStance(2);
    for (int i = 0; i < 50; ++i)
        g->advance(0.01f, true);
    EXPECT_EQ(g->mAnimLogic->getCurrentState(0), g->mIdleAnim);
}

} // namespace
