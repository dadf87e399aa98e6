// NPC weapons: the factory, the accuracy and magazine rules, the sweep,
// copying, and shots traced through a small physics scene.

#include "weapon/NPCWeapon.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "character/DamageInfo.h"
#include "core/Random.h"
#include "physics/CollisionGroups.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsWorld.h"
#include "tests/character/PlayerFixture.h"

namespace {

using zv::Vector4;

// An id without a weapon comes back as a null Ref, for ids between valid ones as much as for 99
// and -1, so a caller has to test the result before using it.
TEST(NPCWeaponFactoryTest, IdsWithoutAnNpcWeaponGiveNothing) {
    for (const zv::WeaponType type : {0, 12, 14, 15, 19, 22, 26, 28, 34, 99, -1})
        EXPECT_TRUE(zv::NPCWeapon::create(type, true).isNull()) << type;
    for (const zv::WeaponType type : {1, 7, 8, 17, 21, 29}) {
        zv::Ref<zv::NPCWeapon> weapon = zv::NPCWeapon::create(type, true);
        // ASSERT rather than EXPECT, since the next line dereferences the weapon and a null one
        // would crash the run instead of failing the test.
        ASSERT_TRUE(weapon.isValid()) << type;
        EXPECT_EQ(weapon->getType(), type);
    }
}

TEST(NPCWeaponFactoryTest, AccuracyIsKeptWithinZeroAndOneAndAReloadFillsTheMagazine) {
    zv::Ref<zv::NPCWeapon> weapon = zv::NPCWeapon::create(zv::weaponMP34, true);
    const struct {
        float given, kept;
    } accuracies[] = {{-0.5f, 0.0f}, {7.0f, 1.0f}, {0.4f, 0.4f}};
    // Values outside the range are pulled to the nearer limit and one inside it is stored
    // untouched, which is why exact equality can be asked for.
    for (const auto& c : accuracies) {
        weapon->setAccuracy(c.given);
        EXPECT_EQ(weapon->accuracy, c.kept) << c.given;
    }
    // With size -1 the 3 rounds given do not survive the reload, which sets the count to the size.
    // A count of -1 must not read as empty, or a weapon without a magazine would seem to need
    // reloading.
    weapon->setMagazine(-1, 3);
    weapon->reload();
    EXPECT_EQ(weapon->getAmmo(), -1); // no magazine
    EXPECT_FALSE(weapon->isMagazineEmpty());
    weapon->setMagazine(5, 0);
    EXPECT_TRUE(weapon->isMagazineEmpty());
    weapon->reload();
    EXPECT_EQ(weapon->getAmmo(), 5);
}

// The cases fit 1 - (1 - accuracy) * (distance / 40)^2, with the distance capped at 40. At 10
// units and accuracy 0.3 that is 1 - 0.7 * 0.0625 = 0.95625; at 40 and at 400 it is the accuracy
// itself. The last case shows that the factor is no plain multiplier: factor 0 at distance 0 still
// leaves a chance of 0.5.
TEST(NPCWeaponFactoryTest, TheHitChanceFallsWithTheSquareOfTheDistanceToTheAccuracy) {
    const struct {
        float distance, accuracy, factor, chance;
    } cases[] = {
        {10.0f, 0.3f, 1.0f, 0.95625f}, {40.0f, 0.3f, 1.0f, 0.3f}, {400.0f, 0.3f, 1.0f, 0.3f},
        {0.0f, 0.3f, 1.0f, 1.0f},      {20.0f, 0.0f, 1.0f, 0.75f}, {0.0f, 0.3f, 0.0f, 0.5f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(zv::NPCWeapon::hitChance(c.distance, c.accuracy, c.factor), c.chance) << c.distance;
}

TEST(NPCWeaponFactoryTest, TheSweepSwingsBetweenItsLimitsOnlyWhileSwitchedOn) {
    zv::Ref<zv::NPCWeapon> weapon = zv::NPCWeapon::create(zv::weaponMaxim, true);
    weapon->sweep = 0;
    weapon->sweepYawMin = -25.0f;
    weapon->sweepYawMax = 25.0f;
    // While the sweep is off, update must leave its clock alone, so that switching it on starts
    // from the time it had.
    weapon->update(0.3f);
    EXPECT_EQ(weapon->sweepTime, 0.0f);
    weapon->sweep = 1;
    // Periods of zero mean no swing on that axis and must not end up as divisors. The 5 put into
    // the matrix is a marker: reading 1 afterwards proves that update rebuilt the matrix without
    // rotation instead of leaving it as it was.
    weapon->sweepPitchPeriod = 0.0f;
    weapon->sweepYawPeriod = 0.0f;
    weapon->sweepMatrix.M[0] = 5.0f;
    weapon->update(0.3f);
    EXPECT_EQ(weapon->sweepMatrix.M[0], 1.0f);
    // Yaw only, period 2: at 1 s the swing is at its minimum, -25 degrees.
    weapon->sweepYawPeriod = 2.0f;
    // update adds its 0.3 s before it builds the matrix, so 0.7 becomes 1.0 s, half of the period
    // of 2.
    weapon->sweepTime = 0.7f;
    weapon->update(0.3f);
    // Column 2 is the turned z axis; the atan2 of its x and z is the yaw in radians, and 57.29578
    // converts that to degrees.
    const Vector4 z = weapon->sweepMatrix.column(2);
    EXPECT_NEAR(std::atan2(z.x, z.z) * 57.29578f, -25.0f, 0.01f);
}

TEST(NPCWeaponFactoryTest, ACloneCopiesTheSharedStateButNotThePerClassSettings) {
    zv::Ref<zv::NPCWeapon> weapon = zv::NPCWeapon::create(zv::weaponMP34, true);
    weapon->grenades = 3;
    weapon->accuracy = 0.9f;
    weapon->team = 4;
    weapon->lightChance = 0.1f;
    weapon->bulletsPerShot = 5;
    zv::Ref<zv::NPCWeapon> copy = weapon->clone();
    EXPECT_EQ(copy->getType(), zv::weaponMP34);
    EXPECT_EQ(copy->grenades, 3);
    EXPECT_EQ(copy->accuracy, 0.9f);
    EXPECT_EQ(copy->team, 4);
    EXPECT_EQ(copy->lightChance, 1.0f);
    EXPECT_EQ(copy->bulletsPerShot, 1);
}

// A level object that keeps every hit it takes.
class StruckNpc : public worldtest::TestObject {
public:
    explicit StruckNpc(zv::ObjectKind kind) : mKind(kind) {}
    zv::ObjectKind getKind() const override { return mKind; }
    // Stores a copy, because the damage arrives by reference and belongs to the caller. No health
    // is kept here, so an object can be struck without limit and the size of the list is the
    // number of hits.
    void applyDamage(zv::DamageInfo& damage, void* extra) override {
        (void)extra;
        hits.push_back(damage);
    }
    std::vector<zv::DamageInfo> hits;

private:
    zv::ObjectKind mKind;
};

// Shots at height 5 over the player fixture's floor.
class NPCWeaponFireTest : public playertest::PlayerFixture {
protected:
    void TearDown() override {
        // The physics shutdown still reads the actors' user data.
        playertest::PlayerFixture::TearDown();
        mUserData.clear();
    }

    // A static box of half extents e at c in the group, owned by a new
    // object of the kind.
    zv::Ref<StruckNpc> block(const Vector4& c, const Vector4& e, std::uint16_t group, zv::ObjectKind kind = 99) {
        zv::Ref<StruckNpc> owner = worldtest::adopt(new StruckNpc(kind));
        owner->setPosition(Vector4(c.x, c.y, c.z, 1.0f));
        // The descriptor keeps only a pointer to this shape, so the shape has to stay in scope
        // until createActor has run. With no body in the descriptor the actor is static.
        NxBoxShapeDesc shape;
        shape.dimensions = NxVec3(e.x, e.y, e.z);
        shape.group = group;
        NxActorDesc desc;
        desc.shapes.push_back(&shape);
        desc.globalPose.t = NxVec3(c.x, c.y, c.z);
        NxActor* actor = zv::createActor(desc);
        // ASSERT cannot be used in a function that returns a value, so a failed creation is
        // reported here and the test below guards the use of the pointer.
        EXPECT_NE(actor, nullptr);
        if (actor) {
            mUserData.push_back(std::make_unique<zv::ActorUserData>());
            const zv::Ref<zv::Object> base = owner;
            // The user data refers to the owner weakly, so it does not keep the object alive.
            mUserData.back()->set(base.weak(), base.weak());
            actor->userData = mUserData.back().get();
        }
        return owner;
    }

    // A weapon at (0, 5, 0) looking along +z, with exact damage.
    static zv::Ref<zv::NPCWeapon> weaponAtOrigin() {
        zv::Ref<zv::NPCWeapon> weapon = zv::NPCWeapon::create(zv::weaponMP34, true);
        // Equal limits take the random spread out of the damage, and the zero scatter below does
        // the same for the direction, so tests can compare amounts and count hits exactly.
        weapon->damageMin = weapon->damageMax = 25.0f;
        weapon->makeNoise = 0;
        weapon->muzzleOffset = Vector4();
        weapon->scatterXZ = weapon->scatterY = 0.0f;
        zv::Matrix4 placement;
        placement.M[13] = 5.0f;
        weapon->setTransform(placement);
        return weapon;
    }

private:
    // Actors hold raw pointers to these entries, so each is allocated on its own: growth of the
    // vector moves the unique_ptrs but not what they point to.
    std::vector<std::unique_ptr<zv::ActorUserData>> mUserData;
};

TEST_F(NPCWeaponFireTest, AMissedBulletPassesThroughCharactersToTheWallBehind) {
    zv::Ref<StruckNpc> npc = block(Vector4(0, 5, 60, 0), Vector4(1, 1, 1, 0), zv::NVX_NPC_GROUP, zv::npcObjectKind);
    zv::Ref<StruckNpc> wall = block(Vector4(0, 5, 70, 0), Vector4(5, 5, 1, 0), zv::NVX_OBJECT_GROUP);
    zv::Ref<zv::NPCWeapon> weapon = weaponAtOrigin();
    weapon->setTarget(npc);
    // Accuracy 0 beyond 40 units: every bullet misses.
    weapon->accuracy = 0.0f;
    // Starting below zero shows that a negative count does not stop the weapon: each of the five
    // shots still takes one, from -1 down to -6.
    weapon->setAmmo(-1);
    for (int shot = 0; shot < 5; ++shot)
        weapon->fire(false, nullptr);
    EXPECT_TRUE(npc->hits.empty());
    ASSERT_EQ(wall->hits.size(), 5u);
    EXPECT_EQ(wall->hits[0].amount, 25.0f);
    EXPECT_EQ(weapon->getAmmo(), -6);
    // Accuracy 1: every bullet may strike the character.
    weapon->accuracy = 1.0f;
    weapon->fire(false, nullptr);
    EXPECT_EQ(npc->hits.size(), 1u);
}

TEST_F(NPCWeaponFireTest, WithoutATargetAnExactShotGoesAlongTheWeaponsAxis) {
    zv::Ref<StruckNpc> ahead = block(Vector4(0, 5, 20, 0), Vector4(1, 1, 1, 0), zv::NVX_OBJECT_GROUP);
    zv::Ref<StruckNpc> behind = block(Vector4(0, 5, -20, 0), Vector4(1, 1, 1, 0), zv::NVX_OBJECT_GROUP);
    zv::Ref<zv::NPCWeapon> weapon = weaponAtOrigin();
    weapon->exact = 1;
    // The box at 20 units lies well inside this range, so the missing target is the one thing that
    // keeps the hit from being lethal.
    weapon->lethalRange = 1000.0f;
    weapon->fire(false, nullptr);
    ASSERT_EQ(ahead->hits.size(), 1u);
    EXPECT_EQ(ahead->hits[0].lethal, 0); // never lethal without a target
    weapon->reverseAim = 1;
    weapon->fire(false, nullptr);
    EXPECT_EQ(behind->hits.size(), 1u);
}

TEST_F(NPCWeaponFireTest, ATargetAtTheMuzzleItselfGivesAShotAlongTheAxisNotANaN) {
    zv::Ref<StruckNpc> ahead = block(Vector4(0, 5, 20, 0), Vector4(1, 1, 1, 0), zv::NVX_OBJECT_GROUP);
    zv::Ref<StruckNpc> onMuzzle = worldtest::adopt(new StruckNpc(99));
    onMuzzle->setPosition(Vector4(0, 5, 0, 1));
    zv::Ref<zv::NPCWeapon> weapon = weaponAtOrigin();
    weapon->exact = 1;
    // Muzzle and target are both at (0, 5, 0), so the aim vector has no length and normalising it
    // would divide zero by zero. The hit on the box ahead proves that the weapon's axis was used
    // instead.
    weapon->setTarget(onMuzzle);
    weapon->fire(false, nullptr);
    ASSERT_EQ(ahead->hits.size(), 1u);
    EXPECT_FALSE(std::isnan(ahead->hits[0].hitPoint.z));
}

TEST_F(NPCWeaponFireTest, DuringThePlayersEarthquakeABulletHitsAQuarterAsOften) {
    zv::Ref<zv::Player> player = makePlayer(-50.0f, 0.0f);
    zv::Ref<StruckNpc> npc = block(Vector4(0, 5, 60, 0), Vector4(1, 1, 1, 0), zv::NVX_NPC_GROUP, zv::npcObjectKind);
    block(Vector4(0, 5, 70, 0), Vector4(5, 5, 1, 0), zv::NVX_OBJECT_GROUP);
    zv::Ref<zv::NPCWeapon> weapon = weaponAtOrigin();
    weapon->setTarget(npc);
    weapon->accuracy = 1.0f; // every bullet may hit beyond 40 units
    // A fixed seed makes the draws, and so the number of hits, the same on every run.
    zv::globalRandom.state = 12345;
    constexpr int shots = 400;
    for (int shot = 0; shot < shots; ++shot)
        weapon->fire(false, nullptr);
    // With all 400 shots hitting before the quake, the drop in the second count can only come from
    // the quake.
    EXPECT_EQ(npc->hits.size(), std::size_t(shots));
    npc->hits.clear();
    player->startEarthquake(1.0f, 100.0f);
    ASSERT_TRUE(player->isQuaking());
    for (int shot = 0; shot < shots; ++shot)
        weapon->fire(false, nullptr);
    // A quarter of 400 is 100 hits. The standard deviation is about 8.7, so the margin of 30 is
    // some three and a half deviations to either side.
    EXPECT_GT(npc->hits.size(), std::size_t(shots / 4 - 30));
    EXPECT_LT(npc->hits.size(), std::size_t(shots / 4 + 30));
}

TEST_F(NPCWeaponFireTest, AShotWithoutBulletsStillCocksAndUsesNoAmmunition) {
    zv::Ref<zv::NPCWeapon> weapon = weaponAtOrigin();
    // Ammunition is spent for bullets and not for the trigger pull, so the count stays at 4, while
    // the cocking step is still left pending until cock() clears it.
    weapon->bulletsPerShot = 0;
    weapon->needsCocking = 1;
    weapon->setMagazine(4, 4);
    weapon->fire(false, nullptr);
    EXPECT_EQ(weapon->getAmmo(), 4);
    EXPECT_EQ(weapon->cockPending, 1);
    EXPECT_TRUE(weapon->needsRecock());
    weapon->cock();
    EXPECT_FALSE(weapon->needsRecock());
}

TEST_F(NPCWeaponFireTest, ASureKillTakesTheCharactersWholeHealthWithoutAMissDraw) {
    zv::Ref<chartest::TestCharacter> npc = makeCharacter(zv::npcObjectKind, Vector4(0, 1.25f, 30, 1));
    npc->setHealth(80.0f);
    zv::Ref<zv::NPCWeapon> weapon = weaponAtOrigin();
    // Replaces the placement at height 5, so that the muzzle is level with the character at 1.25
    // and the shot runs straight along z.
    weapon->setTransform(zv::Matrix4());
    weapon->transform.M[13] = 1.25f;
    weapon->accuracy = 0.0f; // an ordinary shot would miss
    weapon->setTarget(npc);
    weapon->fire(true, nullptr);
    EXPECT_LE(npc->getHealth(), 0.0f);
    ASSERT_EQ(npc->killCalls, 1);
    // The amount is the health the character had, 80, and not the weapon's own damage of 25, which
    // would have left it alive.
    EXPECT_EQ(npc->lastKill.amount, 80.0f);
}

TEST_F(NPCWeaponFireTest, ACharacterCrossingTheLineOfFireIsHitLessOften) {
    zv::Ref<chartest::TestCharacter> npc = makeCharacter(zv::npcObjectKind, Vector4(0, 1.25f, 30, 1));
    const Vector4 muzzle(0, 1.25f, 0, 1);
    const struct {
        Vector4 velocity;
        float speed, factor;
    } cases[] = {
        {Vector4(1, 0, 0, 0), 25.0f, 0.6f}, // crossing fast
        {Vector4(1, 0, 0, 0), 10.0f, 0.8f}, // crossing at half the speed
        {Vector4(0, 0, 1, 0), 25.0f, 1.0f}, // running away
        {Vector4(0, 0, 0, 0), 0.0f, 1.0f},  // standing
    };
    // The line of fire runs along z, so movement along x crosses it and movement along z does not.
    // Speed 10 costs 0.2 and speed 25 costs 0.4 rather than 0.5, so the loss stops growing at high
    // speed. Direction and speed are separate fields, and both have to be set.
    for (const auto& c : cases) {
        npc->velocity = c.velocity;
        npc->horizontalSpeed = c.speed;
        EXPECT_NEAR(zv::NPCWeapon::crossingFactor(npc.get(), muzzle), c.factor, 1e-5f) << c.speed;
    }
    // Something that is no character, or no target at all, has no movement to allow for and gets
    // the neutral factor 1.
    zv::Ref<StruckNpc> crate = worldtest::adopt(new StruckNpc(99));
    EXPECT_EQ(zv::NPCWeapon::crossingFactor(crate.get(), muzzle), 1.0f);
    EXPECT_EQ(zv::NPCWeapon::crossingFactor(nullptr, muzzle), 1.0f);
}

} // namespace
