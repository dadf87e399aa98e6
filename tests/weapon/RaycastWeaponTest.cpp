// The hit-scan gun: its gun-file keys, the bullets of a shot through a
// physics scene of its own, the random draws of a shot and the blocked-shot
// tint.

#include "weapon/RaycastWeapon.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "character/DamageInfo.h"
#include "core/Random.h"
#include "effects/PEffect.h"
#include "effects/ParticleObject.h"
#include "physics/CollisionGroups.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsWorld.h"
#include "tests/support/TestFolder.h"
#include "tests/world/PhysicsLevelFixture.h"
#include "weapon/WeaponDesc.h"
#include "world/Level.h"

namespace {

using zv::Vector4;

// A level object that keeps every hit it takes.
class Target : public worldtest::TestObject {
public:
    // Stores a copy of the damage for each hit, so a test can check the number of hits as well as
    // what every bullet carried after the shot is over.
    void applyDamage(zv::DamageInfo& damage, void* extra) override {
        (void)extra;
        hits.push_back(damage);
    }
    std::vector<zv::DamageInfo> hits;
};

// Sets up both ends of a shot. gun() returns a gun with fixed ammo, damage range and push, and
// targetAhead() puts a box in its line of fire whose actor leads back to a Target. Tests that call
// only gun() fire into an empty scene.
class RaycastWeaponTest : public worldtest::PhysicsLevelFixture {
protected:
    // A gun looking along -z from the origin, with rounds to spare.
    static zv::Ref<zv::RaycastWeapon> gun(std::uint32_t bullets) {
        zv::Ref<zv::RaycastWeapon> w(new zv::RaycastWeapon(zv::weaponColtNavy));
        w->bulletsPerShot = bullets;
        w->loadedAmmo = 6;
        w->loadedRounds = 6;
        // The two ends of the damage range: a bullet's amount is drawn from 10 up to, but not
        // including, 30.
        w->damage[0] = 10.0f;
        w->damage[1] = 30.0f;
        w->damageForce = 500.0f;
        return w;
    }
    // A box of half size 1 owned by a target, 10 units ahead.
    zv::Ref<Target> targetAhead() {
        zv::Ref<Target> owner = worldtest::adopt(new Target);
        NxBoxShapeDesc shape;
        shape.dimensions = NxVec3(1.0f, 1.0f, 1.0f);
        shape.group = zv::NVX_OBJECT_GROUP;
        NxActorDesc desc;
        desc.shapes.push_back(&shape);
        // The centre is at z = -10 and the half size is 1, so the near face that a bullet meets
        // lies at z = -9.
        desc.globalPose.t = NxVec3(0.0f, 0.0f, -10.0f);
        NxActor* actor = zv::createActor(desc);
        EXPECT_NE(actor, nullptr);
        if (actor) {
            // The actor keeps only a raw pointer to this entry, and the entry holds only weak
            // handles to the target. The caller must therefore keep the returned Ref for as long
            // as it wants hits recorded.
            mUserData.push_back(std::make_unique<zv::ActorUserData>());
            const zv::Ref<zv::Object> base = owner;
            mUserData.back()->set(base.weak(), base.weak());
            actor->userData = mUserData.back().get();
        }
        return owner;
    }
    // Held by unique_ptr so that growing the vector does not move an entry to which an actor's
    // userData already points.
    std::vector<std::unique_ptr<zv::ActorUserData>> mUserData;
};

TEST_F(RaycastWeaponTest, EveryBulletOfAShotHitsWithItsOwnDamageAndThePush) {
    zv::Ref<Target> target = targetAhead();
    zv::Ref<zv::RaycastWeapon> w = gun(3);
    // Without bloom the shot stays on the gun's axis, so all three bullets meet the box.
    w->bloom = 0.0f;
    w->damageKind = 1;
    w->fireShot();
    ASSERT_EQ(target->hits.size(), 3u);
    for (const zv::DamageInfo& hit : target->hits) {
        EXPECT_GE(hit.amount, 10.0f);
        EXPECT_LT(hit.amount, 30.0f);
        EXPECT_EQ(hit.type, 1u);
        EXPECT_EQ(hit.fromPlayer, 1);
        // The push travels as the length of the direction vector, which is why it equals
        // damageForce and not 1.
        EXPECT_NEAR(hit.direction.length(), 500.0f, 0.01f);
        EXPECT_NEAR(hit.hitPoint.z, -9.0f, 0.01f);
    }
    EXPECT_EQ(w->loadedRounds, 5) << "the discharge took one round for the shot";
    EXPECT_EQ(w->blockedShotFade, 0.0f);
}

TEST_F(RaycastWeaponTest, AShotWithoutBulletsStillDischargesAndShowsItAsBlocked) {
    zv::Ref<Target> target = targetAhead();
    // With zero bullets nothing is traced, yet the shot still costs a round, 6 down to 5. The full
    // fade of 1 is the opposite of the 0 left by a shot whose bullets were traced.
    zv::Ref<zv::RaycastWeapon> w = gun(0);
    w->fireShot();
    EXPECT_TRUE(target->hits.empty());
    EXPECT_EQ(w->loadedRounds, 5);
    EXPECT_TRUE(w->firedThisFrame);
    EXPECT_EQ(w->blockedShotFade, 1.0f);
}

TEST_F(RaycastWeaponTest, AShotDrawsBloomThenSpreadAndDamagePerBullet) {
    // Nothing in the scene: the traces draw nothing, so the count is the
    // shot's own.
    const struct {
        // Bloom costs two draws for the whole shot and none when aimed with the sight bob. Each
        // bullet then costs one draw for damage, and two more when the spread is not zero. Eight
        // spread bullets thus take 2 + 8 * 3 = 26 draws, or 24 when aimed.
        std::uint32_t bullets;
        float spread;
        bool aimedWithBob;
        std::uint32_t draws;
    } cases[] = {
        {1, 0.0f, false, 2 + 1},
        {8, 3.0f, false, 2 + 8 * 3},
        {8, 3.0f, true, 8 * 3},
        {0, 3.0f, false, 2},
    };
    for (const auto& c : cases) {
        zv::Ref<zv::RaycastWeapon> w = gun(c.bullets);
        w->bulletSpread = c.spread;
        w->ironSightBob = true;
        w->aiming = c.aimedWithBob;
        w->aimInTimer.duration = 0.0f;
        // Both generators start from the same seed. After the shot their states match only if the
        // gun stepped the global one as often as the loop steps the expected one, so an added or
        // dropped draw shows up here.
        zv::globalRandom.state = 777u;
        zv::RandomGenerator expected(777u);
        for (std::uint32_t i = 0; i < c.draws; ++i)
            expected.step();
        w->fireShot();
        EXPECT_EQ(zv::globalRandom.state, expected.state) << c.bullets << " " << c.spread << " " << c.aimedWithBob;
    }
}

TEST_F(RaycastWeaponTest, GunFileKeysAreTakenWhenGivenAndTheBulletCountIsBounded) {
    zv::test::TestFolder folder{"raycastgun", true};
    const struct {
        // The first case pins the defaults for absent keys. The last two pin the upper bound of
        // 1024, once with a plainly large count and once with the largest 32-bit value, which
        // would turn into -1 if it passed through a signed int.
        const char* text;
        std::uint32_t bullets;
        float spread, range, autoAim, tracer;
    } cases[] = {
        {"class rifle\n", 1, 0.0f, -1.0f, 0.0f, 1.0f},
        {"class rifle\nbulletsPerShot 8\nbulletSpread 2.5\nrange 300\nautoAimAngle 4\ntracerChance 0.25\n", 8, 2.5f,
         300.0f, 4.0f, 0.25f},
        {"class rifle\nbulletsPerShot 100000\n", 1024, 0.0f, -1.0f, 0.0f, 1.0f},
        {"class rifle\nbulletsPerShot 4294967295\n", 1024, 0.0f, -1.0f, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        folder.write("base/weapon/test.gun", c.text);
        zv::Ref<zv::WeaponDesc> desc(new zv::WeaponDesc);
        ASSERT_TRUE(desc->load("base/weapon/test.gun"));
        // Only one file is loaded here, so its keys are put in merged by hand before the gun reads
        // the description.
        desc->merged = desc->base;
        zv::Ref<zv::RaycastWeapon> w(new zv::RaycastWeapon(zv::weaponColtNavy));
        w->readParameters(desc);
        EXPECT_EQ(w->bulletsPerShot, c.bullets) << c.text;
        EXPECT_EQ(w->bulletSpread, c.spread) << c.text;
        EXPECT_EQ(w->range, c.range) << c.text;
        EXPECT_EQ(w->autoAimAngle, c.autoAim) << c.text;
        EXPECT_EQ(w->tracerChance, c.tracer) << c.text;
    }
}

// Needs no physics scene, because the gun is only made and asked for its class, type and name,
// never fired.
TEST(RaycastWeaponFactoryTest, TheColtTracesItsBullets) {
    zv::Ref<zv::Weapon> colt = zv::createWeapon(zv::weaponColtNavy);
    ASSERT_TRUE(colt.isValid());
    EXPECT_NE(dynamic_cast<zv::RaycastWeapon*>(colt.get()), nullptr);
    EXPECT_EQ(colt->getType(), zv::weaponColtNavy);
    EXPECT_STREQ(colt->getName(), "COLT REVOLVER");
}

TEST_F(RaycastWeaponTest, TracersLeaveFromTheMuzzleNotFromAheadOfTheEye) {
    const zv::test::TestFolder folder("raycasttracer", true);
    folder.write("base/particle/tracer/streak.part", "Count 4\nOneShot\n");
    folder.write("base/particle/tracer/streak.pfx", "System base/particle/tracer/streak.part\n");
    zv::Ref<zv::RaycastWeapon> w = gun(1);
    w->setTracerEffect("base/particle/tracer/streak.pfx");
    ASSERT_TRUE(w->tracerEffect.isValid());
    w->tracerChance = 1.0f;
    // Without a view model the muzzle sits at flareOffset, off the barrel's
    // line that weaponLength measures.
    w->weaponLength = 1.0f;
    // With the gun moved to (10, 2, 0) the muzzle comes to (10.5, 1.75, -3). A point weaponLength
    // ahead of the eye would be (10, 2, -1), so the two differ on every axis and cannot be
    // confused.
    w->flareOffset = Vector4(0.5f, -0.25f, -3.0f, 0.0f);
    zv::Matrix4 at;
    at.setTranslation(zv::Vector3(10.0f, 2.0f, 0.0f));
    w->setTransform(at);
    const Vector4 muzzle = w->getMuzzlePosition();
    ASSERT_FLOAT_EQ(muzzle.x, 10.5f);

    w->fireShot();
    zv::Level* level = zv::currentLevelPointer();
    ASSERT_NE(level, nullptr);
    int tracers = 0;
    // Tracers are found by class among the level's objects. One bullet with a tracer chance of 1
    // must leave exactly one.
    for (std::uint32_t i = 0; i < level->allObjects.count; ++i) {
        const auto* tracer = dynamic_cast<const zv::ParticleObject*>(level->allObjects[i].get());
        if (!tracer)
            continue;
        ++tracers;
        const Vector4 p = tracer->getPosition();
        EXPECT_NEAR(p.x, muzzle.x, 1e-4f);
        EXPECT_NEAR(p.y, muzzle.y, 1e-4f);
        EXPECT_NEAR(p.z, muzzle.z, 1e-4f);
    }
    EXPECT_EQ(tracers, 1);
    // The effect came from this test's own folder, so it is dropped from the shared cache before
    // later tests run.
    zv::PEffect::clearCache();
}

} // namespace
