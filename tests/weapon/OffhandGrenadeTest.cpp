// The offhand stick grenade in a player's hands beside the revolver: its
// animated view model, whose camera bone leaves the view to the gun in hand
// until it throws, and the throw with G through the player's own frame (the
// gun lowers, the grenade leaves at the gun file's moment of the throw, the
// gun comes back up).

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "anim/AnimLogic.h"
#include "anim/KeyFrameResource.h"
#include "anim/Mesh.h"
#include "anim/Pose.h"
#include "anim/Skeleton.h"
#include "physics/PhysicsNode.h"
#include "tests/anim/MeshFixtures.h"
#include "tests/character/PlayerFixture.h"
#include "tests/support/LogCapture.h"
#include "tools/content/GrenadeViewModel.h"
#include "tools/content/ViewModels.h"
#include "weapon/AnimatedWeapon.h"
#include "weapon/ExplosiveObject.h"
#include "weapon/GrenadeDesc.h"
#include "weapon/GrenadeWeapon.h"
#include "weapon/WeaponDesc.h"

namespace {

using zv::Matrix4;

// How far the weapon's animation has moved its head bone from rest: what it
// gives the player's view.
Matrix4 headMotion(const zv::AnimatedWeapon& w) {
    Matrix4 motion;
    if (w.mHeadBone)
        Matrix4::multiply(motion, w.mHeadRestInverse, w.mHeadBone->world);
    return motion;
}

float largestDifference(const Matrix4& a, const Matrix4& b) {
    float d = 0.0f;
    for (int i = 0; i < 16; ++i)
        d = std::fmax(d, std::fabs(a.M[i] - b.M[i]));
    return d;
}

class OffhandGrenadeTest : public playertest::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        clearCaches();
        folder.write("base/interface/controls.cfg", std::string(playertest::controls) + "fire leftMouse\nfireGrenade g\n");
        ASSERT_TRUE(content::writeViewModel(content::gunViewModel()));
        ASSERT_TRUE(content::writeViewModel(content::stickGrenadeViewModel()));
        folder.write("base/weapon/coltnavy.gun", "automatic 0\nloadedAmmo 6\ncarriedAmmo 36\nfireTime 0.5\n"
                                                 "reloadTime 2\nreadyTime 0.3\n");
        folder.write("base/weapon/stickgrenade.gun", "automatic 0\nloadedAmmo 1\ncarriedAmmo 0\nfireTime 1\n"
                                                     "fireDelay 0.25\nreadyTime 0.3\n");
        const zv::ByteArray bytes = zv::test::meshBytes(*zv::test::cubeMesh(0.05f));
        folder.write("base/weapon/bomb.mesh", std::string(bytes.begin(), bytes.end()));
        folder.write("base/weapon/stickgrenade.gren", "name Stick_Grenade\nweaponType StickGrenade\n"
                                                      "mesh base/weapon/bomb.mesh\nshape box\nfuse 5\n"
                                                      "throwSpeed 15\nthrowSpeedVar 0\n");
    }
    void TearDown() override {
        clearCaches();
        PlayerFixture::TearDown();
    }
    static void clearCaches() {
        zv::grenadeDescCache.clear();
        zv::clearWeaponDescCache();
        zv::Mesh::clearCache();
        zv::Skeleton::clearCache();
        zv::KeyFrameResource::clearCache();
        zv::AnimLogic::clearCache();
    }

    // The player with the revolver in hand and two stick grenades.
    zv::Ref<zv::Player> armedPlayer() {
        zv::Ref<zv::Player> p = makePlayer();
        EXPECT_TRUE(p->mainWeapons.addWeapon(zv::weaponColtNavy, 6, 0));
        EXPECT_TRUE(p->secondWeapons.addWeapon(zv::weaponStickGrenade, 2, 0));
        return p;
    }
    // One game frame of the player: its input, the world, then its weapons.
    void step(zv::Player& p, float dt = 1.0f / 30.0f) {
        p.processInput(dt);
        frame(dt);
        p.lateUpdate();
    }
    zv::ExplosiveObject* thrownExplosive() const {
        for (const zv::Ref<zv::Object>& o : level->allObjects)
            if (o.isValid() && o->getKind() == zv::ExplosiveObject::kind)
                return static_cast<zv::ExplosiveObject*>(o.get());
        return nullptr;
    }
    std::size_t explosiveCount() const {
        std::size_t n = 0;
        for (const zv::Ref<zv::Object>& o : level->allObjects)
            if (o.isValid() && o->getKind() == zv::ExplosiveObject::kind)
                ++n;
        return n;
    }
};

TEST_F(OffhandGrenadeTest, TheGrenadeIsAnimatedFromItsViewModelWithItsHandBone) {
    zv::test::LogCapture errors(zv::errorLog), warnings(zv::warningLog);
    zv::Ref<zv::Player> p = armedPlayer();
    auto* grenade = dynamic_cast<zv::OffhandGrenadeWeapon*>(p->secondWeapons.activeWeapon());
    ASSERT_NE(grenade, nullptr);
    EXPECT_TRUE(grenade->mModel.isValid());
    EXPECT_TRUE(grenade->mAnimLogic.isValid());
    EXPECT_NE(grenade->mHeadBone, nullptr);
    EXPECT_NE(grenade->propBone, nullptr);
    EXPECT_NE(grenade->mFireAnim, nullptr);
    EXPECT_FALSE(grenade->meleeEnabled);
    EXPECT_FALSE(errors.contains("animations!")) << errors.text();
    EXPECT_FALSE(errors.contains("BONE")) << errors.text();
    EXPECT_FALSE(warnings.contains("missing animation")) << warnings.text();
}

TEST_F(OffhandGrenadeTest, WithBothInHandTheViewMovesWithTheGunUntilTheGrenadeIsThrown) {
    zv::Ref<zv::Player> p = armedPlayer();
    auto* colt = dynamic_cast<zv::AnimatedWeapon*>(p->mainWeapons.activeWeapon());
    auto* grenade = dynamic_cast<zv::OffhandGrenadeWeapon*>(p->secondWeapons.activeWeapon());
    ASSERT_NE(colt, nullptr);
    ASSERT_NE(grenade, nullptr);
    ASSERT_NE(colt->mHeadBone, nullptr);
    for (int i = 0; i < 20; ++i)
        step(*p);

    // A shot: the revolver's fire clip lifts the view; the idle grenade,
    // updated after it, leaves that motion alone.
    input.set({{playertest::key("leftMouse"), 1.0f}});
    step(*p);
    input.set({{playertest::key("leftMouse"), 0.0f}});
    bool moved = false;
    for (int i = 0; i < 6; ++i) {
        step(*p);
        const Matrix4 gun = headMotion(*colt);
        EXPECT_LT(largestDifference(p->weaponCamera, gun), 1e-6f) << "frame " << i;
        moved = moved || largestDifference(gun, Matrix4()) > 1e-3f;
    }
    EXPECT_TRUE(moved) << "the revolver's shot never moved the view";
    EXPECT_EQ(colt->getLoadedRounds(), 5);

    // Thrown, the grenade's own camera motion is the view's.
    for (int i = 0; i < 30; ++i)
        step(*p);
    input.set({{playertest::key("g"), 1.0f}});
    step(*p);
    input.set({{playertest::key("g"), 0.0f}});
    bool throwMoved = false;
    for (int i = 0; i < 60 && !throwMoved; ++i) {
        step(*p);
        if (grenade->isFiring()) {
            EXPECT_LT(largestDifference(p->weaponCamera, headMotion(*grenade)), 1e-6f);
            throwMoved = largestDifference(p->weaponCamera, Matrix4()) > 1e-3f;
        }
    }
    EXPECT_TRUE(throwMoved) << "the throw never moved the view";
}

TEST_F(OffhandGrenadeTest, GThrowsAtTheThrowsMomentWithoutSwitchingWeapons) {
    zv::Ref<zv::Player> p = armedPlayer();
    zv::Weapon* colt = p->mainWeapons.activeWeapon();
    auto* grenade = dynamic_cast<zv::OffhandGrenadeWeapon*>(p->secondWeapons.activeWeapon());
    ASSERT_NE(grenade, nullptr);
    for (int i = 0; i < 20; ++i)
        step(*p);
    const std::int32_t rounds = grenade->getLoadedRounds();
    ASSERT_GT(rounds, 0);

    input.set({{playertest::key("g"), 1.0f}});
    step(*p);
    input.set({{playertest::key("g"), 0.0f}});
    // The gun in hand lowers first; then the throw plays, and the grenade
    // leaves a quarter of the way into it (the gun file's fireDelay 0.25 of
    // fireTime 1), from the thrower's view and ahead of it.
    float thrownAt = -1.0f;
    bool lowered = false;
    for (int i = 0; i < 90 && thrownAt < 0.0f; ++i) {
        const float before = grenade->fireTimer.elapsed;
        const bool firing = grenade->isFiring();
        step(*p);
        lowered = lowered || colt->isLowered();
        if (explosiveCount() > 0) {
            ASSERT_TRUE(firing) << "thrown before the throw began";
            EXPECT_LT(before, 0.25f);
            thrownAt = grenade->fireTimer.elapsed;
        } else if (grenade->isFiring()) {
            EXPECT_LT(grenade->fireTimer.elapsed, 0.25f + 1e-4f);
        }
    }
    ASSERT_GE(thrownAt, 0.25f) << "no grenade thrown";
    // It flies the way the player looks.
    const zv::ExplosiveObject* bomb = thrownExplosive();
    ASSERT_NE(bomb, nullptr);
    const NxVec3 v = bomb->getPhysicsNode()->getActor()->getLinearVelocity();
    const Matrix4& view = grenade->transform;
    EXPECT_GT(-(v.x * view.M[8] + v.y * view.M[9] + v.z * view.M[10]), 10.0f);
    EXPECT_TRUE(lowered) << "the gun in hand never lowered for the throw";
    EXPECT_EQ(explosiveCount(), 1u);
    EXPECT_EQ(grenade->getLoadedRounds(), rounds - 1);
    // The throw plays the grenade's fire clip, and the gun stays the one in
    // hand: it comes back up once the throw is over.
    ASSERT_NE(grenade->mFireAnim, nullptr);
    EXPECT_EQ(p->mainWeapons.activeWeapon(), colt);
    for (int i = 0; i < 60; ++i)
        step(*p);
    EXPECT_FALSE(grenade->isFiring());
    EXPECT_EQ(p->mainWeapons.activeWeapon(), colt);
    EXPECT_FALSE(colt->isLowered());
}

// A throw the player asked for is never lost, however long the frames: G
// pressed for one frame lowers the gun, the grenade leaves once (one round),
// within the lowering and the gun file's moment of the throw plus a frame,
// and the gun comes back up.
class OffhandGrenadeFrameTest : public OffhandGrenadeTest, public ::testing::WithParamInterface<float> {};

TEST_P(OffhandGrenadeFrameTest, GThrowsOnceWhateverTheFrameLength) {
    const float dt = GetParam();
    zv::Ref<zv::Player> p = armedPlayer();
    zv::Weapon* colt = p->mainWeapons.activeWeapon();
    auto* grenade = dynamic_cast<zv::OffhandGrenadeWeapon*>(p->secondWeapons.activeWeapon());
    ASSERT_NE(grenade, nullptr);
    for (float t = 0.0f; t < 1.0f; t += dt)
        step(*p, dt);
    const std::int32_t rounds = grenade->getLoadedRounds();

    input.set({{playertest::key("g"), 1.0f}});
    step(*p, dt);
    input.set({{playertest::key("g"), 0.0f}});
    float t = dt, thrownAt = -1.0f;
    for (; t < 4.0f; t += dt) {
        step(*p, dt);
        if (thrownAt < 0.0f && explosiveCount() > 0)
            thrownAt = t + dt;
    }
    ASSERT_GE(thrownAt, 0.0f) << "the throw was lost";
    // The gun lowers (0.5 s), then the throw leaves a quarter second in.
    EXPECT_LE(thrownAt, 0.5f + 0.25f + 3.0f * dt);
    EXPECT_EQ(explosiveCount(), 1u);
    EXPECT_EQ(grenade->getLoadedRounds(), rounds - 1);
    EXPECT_EQ(p->grenadeThrowState, 0);
    EXPECT_FALSE(grenade->isFiring());
    EXPECT_EQ(p->mainWeapons.activeWeapon(), colt);
    EXPECT_FALSE(colt->isLowered());
}

INSTANTIATE_TEST_SUITE_P(FrameLengths, OffhandGrenadeFrameTest, ::testing::Values(1.0f / 60.0f, 0.1f, 0.3f));

} // namespace
