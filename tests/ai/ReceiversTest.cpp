// Hearing: noises, passing bullets, the gunfire level and grenade warnings.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/AiBrain.h"
#include "ai/Receivers.h"
#include "character/Character.h"
#include "character/DamageInfo.h"
#include "core/Clock.h"
#include "tests/ai/BrainFixture.h"

namespace {

using zv::AiBrain;
using zv::Ref;
using zv::Vector4;

// A character of the level that stands still where it is put.
class Bystander : public zv::Character {
public:
    zv::ObjectKind getKind() const override { return zv::npcKind; }
    Vector4 getPosition() const override { return at; }
    Vector4 at{0, 0, 0, 1};
};

class Hearing : public aitest::BrainFixture {
protected:
    // A shot along +z from the origin by a shooter of the team.
    static zv::ShotNotice shot(const zv::DamageInfo* damage) {
        // The ray starts at the origin with w = 1 for a point and runs along a direction with w =
        // 0. The notice takes the damage as a pointer, which may be null, so the caller's object
        // must outlive the notice.
        zv::ShotNotice notice;
        notice.shot = zv::Ray(Vector4(0, 0, 0, 1), Vector4(0, 0, 1, 0));
        notice.range = 600.0f;
        notice.damage = damage;
        return notice;
    }
};

// The brain at x = 10 lies exactly on the radius of 10 and hears; the one at 10.01 does not. The
// broadcasts with radius 0 and -5 come first, since nothing here clears the receiver and a noise
// already heard would hide their effect.
TEST_F(Hearing, ANoiseReachesBrainsWithinItsRadiusInclusive) {
    Ref<AiBrain> at = makeBrain(Vector4(10, 0, 0, 1));
    Ref<AiBrain> beyond = makeBrain(Vector4(10.01f, 0, 0, 1));
    zv::broadcastNoise(Vector4(0, 0, 0, 1), 0.0f, 2);
    zv::broadcastNoise(Vector4(0, 0, 0, 1), -5.0f, 2);
    EXPECT_FALSE(at->getSoundReceiver().hasHeard()) << "a radius of 0 or less reaches nobody";
    zv::broadcastNoise(Vector4(0, 0, 0, 1), 10.0f, 2);
    EXPECT_TRUE(at->getSoundReceiver().hasHeard());
    EXPECT_FALSE(beyond->getSoundReceiver().hasHeard());
    EXPECT_TRUE(at->getSoundReceiver().hostile);
}

// The brain is of team 1, so mask 1 is friendly and mask 0 hostile. The x of each noise, 1 to 4,
// shows which one the receiver holds.
TEST_F(Hearing, AFriendlyNoiseNeverReplacesAHostileOne) {
    Ref<AiBrain> brain = makeBrain(Vector4(0, 0, 0, 1), 1);
    zv::SoundReceiver& ears = brain->getSoundReceiver();
    zv::broadcastNoise(Vector4(1, 0, 0, 1), 50.0f, 1);
    EXPECT_FALSE(ears.hostile);
    zv::broadcastNoise(Vector4(2, 0, 0, 1), 50.0f, 0);
    EXPECT_TRUE(ears.hostile) << "mask 0 is hostile to everyone";
    // Mask 3 includes the brain's own bit (3 & 1 = 1), so this noise counts as friendly and the
    // hostile point at x = 2 stays.
    zv::broadcastNoise(Vector4(3, 0, 0, 1), 50.0f, 3);
    EXPECT_EQ(ears.point.x, 2.0f);
    Vector4 where;
    bool hostile = false;
    ASSERT_TRUE(ears.take(where, hostile));
    EXPECT_TRUE(hostile);
    EXPECT_EQ(where.x, 2.0f);
    // Taking the noise empties the receiver. That is why the next friendly noise, at x = 4, is
    // accepted although a hostile one came before it.
    EXPECT_FALSE(ears.take(where, hostile));
    zv::broadcastNoise(Vector4(4, 0, 0, 1), 50.0f, 1);
    ASSERT_TRUE(ears.take(where, hostile));
    EXPECT_FALSE(hostile);
    EXPECT_EQ(where.x, 4.0f);
}

// Two measures decide: the distance sideways from the line of fire must be below 25, and the
// distance along it above 0 and at most 600. (5, 0, 0) is only 5 from the line but 0 along it, so
// it fails.
TEST_F(Hearing, ABulletPassesWithinTwentyFiveUnitsAheadOfTheMuzzle) {
    zv::DamageInfo enemyShot;
    enemyShot.attackerTeams = 2;
    struct Case {
        Vector4 at;
        bool passes;
        const char* what;
    };
    const Case cases[] = {{Vector4(24.9f, 0, 100, 1), true, "just inside 25 units"},
                          {Vector4(25.0f, 0, 100, 1), false, "exactly 25 units"},
                          {Vector4(5, 0, 0, 1), false, "level with the muzzle"},
                          {Vector4(0, 0, -10, 1), false, "behind the muzzle"},
                          {Vector4(0, 0, 600, 1), true, "at the range"},
                          {Vector4(0, 0, 600.5f, 1), false, "beyond the range"}};
    for (const Case& c : cases) {
        Ref<AiBrain> brain = makeBrain(c.at, 1);
        zv::notifyBulletPass(shot(&enemyShot));
        EXPECT_EQ(brain->getFireReceiver().bulletPassed, c.passes) << c.what;
        // Each case makes a new brain, so the old one is switched off before the next shot is
        // fired.
        brain->setActive(false);
    }
}

TEST_F(Hearing, OnlyCiviliansMindAShooterOfMaskZeroOrAFriend) {
    zv::DamageInfo friendly;
    friendly.attackerTeams = 1;
    zv::DamageInfo unmarked;
    Ref<AiBrain> soldier = makeBrain(Vector4(0, 0, 50, 1), 1);
    Ref<AiBrain> civilian = makeBrain(Vector4(0, 0, 60, 1), 1);
    civilian->setCivilian(true);
    // All three notices must give the same result: a friend's mask, a mask left at its default,
    // and no damage at all.
    const zv::DamageInfo* notices[] = {&friendly, &unmarked, nullptr};
    for (const zv::DamageInfo* d : notices) {
        // The flag stays set until something clears it. Without this reset the civilian's pass
        // from the first notice would satisfy the check for the next two.
        soldier->getFireReceiver().bulletPassed = false;
        civilian->getFireReceiver().bulletPassed = false;
        zv::notifyBulletPass(shot(d));
        EXPECT_FALSE(soldier->getFireReceiver().bulletPassed);
        EXPECT_TRUE(civilian->getFireReceiver().bulletPassed);
    }
}

// One pass gives 0.5, and the level then falls by half per 5 s: 0.25 after 5 s and 0.25 / 4 =
// 0.0625 after 10 s more. The threat class is 1 at 0.5 and 0.25, 0 at 0.0625 and 2 at 1.
TEST_F(Hearing, TheGunfireLevelHalvesEveryFiveSeconds) {
    zv::DamageInfo enemyShot;
    enemyShot.attackerTeams = 2;
    Ref<AiBrain> brain = makeBrain(Vector4(0, 0, 30, 1), 1);
    zv::FireReceiver& fire = brain->getFireReceiver();
    zv::notifyBulletPass(shot(&enemyShot));
    // Without a body the pass counts as straight through it.
    EXPECT_FLOAT_EQ(fire.getLevel(), 0.5f);
    EXPECT_EQ(fire.getThreatClass(), 1) << "0.5 is not above 0.5";
    EXPECT_EQ(fire.getShotOrigin().z, 0.0f);
    // The pass point is where the shot came by the brain, at z = 30; the shot origin is the muzzle
    // at z = 0.
    EXPECT_EQ(fire.getLastPassPoint().z, 30.0f);
    zv::advanceGameTime(5.0);
    EXPECT_NEAR(fire.getLevel(), 0.25f, 1e-5f);
    EXPECT_EQ(fire.getThreatClass(), 1);
    zv::advanceGameTime(10.0);
    EXPECT_NEAR(fire.getLevel(), 0.0625f, 1e-5f);
    EXPECT_EQ(fire.getThreatClass(), 0);
    // No game time passes between these calls, so nothing decays while the level climbs to its
    // limit.
    for (int i = 0; i < 4; ++i)
        fire.addBulletPass(Vector4(0, 0, 30, 1), zv::Ray(), 0.5f);
    EXPECT_EQ(fire.getLevel(), 1.0f) << "never above 1";
    EXPECT_EQ(fire.getThreatClass(), 2);
    fire.clearLevel();
    EXPECT_EQ(fire.getLevel(), 0.0f);
}

// The brain is 3 units off the line of fire, so the shot counts as a pass. The update uses up the
// flag and turns it into a glance at the muzzle, z = 0, rather than at its own place at z = 40.
TEST_F(Hearing, ABulletPassMakesTheBrainGlanceAtTheShooter) {
    zv::DamageInfo enemyShot;
    enemyShot.attackerTeams = 2;
    Ref<AiBrain> brain = makeBrain(Vector4(3, 0, 40, 1), 1);
    zv::notifyBulletPass(shot(&enemyShot));
    zv::advanceGameTime(0.01);
    brain->update(0.01f);
    EXPECT_FALSE(brain->getFireReceiver().bulletPassed);
    EXPECT_TRUE(brain->glanceTimer.isRunning());
    EXPECT_EQ(brain->glancePoint.z, 0.0f);
    EXPECT_EQ(brain->glancePoint.w, 1.0f);
}

TEST_F(Hearing, AGrenadeWarnsEveryCharacterWithABrainStrictlyWithinItsRadius) {
    std::vector<Ref<Bystander>> people;
    for (float x : {19.99f, 20.0f, 5.0f}) {
        Ref<Bystander> person = worldtest::adopt(new Bystander);
        person->at = Vector4(x, 0, 0, 1);
        level->characters.append(Ref<zv::Object>(person));
        people.push_back(person);
    }
    // Friend or foe; the third has no brain.
    people[0]->brain = makeBrain(people[0]->at, 1);
    people[1]->brain = makeBrain(people[1]->at, 2);
    const Vector4 grenade(0, 0, 0, 1);
    zv::broadcastGrenadeWarning(grenade, 20.0f);
    EXPECT_TRUE(people[0]->brain->getFireReceiver().hasGrenadeWarning());
    EXPECT_EQ(people[0]->brain->getFireReceiver().warningPoint.w, 1.0f);
    EXPECT_FALSE(people[1]->brain->getFireReceiver().hasGrenadeWarning()) << "exactly at the radius";
    // A switched-off brain is warned all the same: it reads it later.
    people[1]->brain->setActive(false);
    // Only the character moves; its brain was made at x = 20, where the same broadcast missed it.
    // The warning therefore goes by the character's position.
    people[1]->at = Vector4(10, 0, 0, 1);
    zv::broadcastGrenadeWarning(grenade, 20.0f);
    EXPECT_TRUE(people[1]->brain->getFireReceiver().hasGrenadeWarning());
    // The people are held by the level's list as well as by this test, so the test itself lets go
    // of the brains and empties the list.
    for (const Ref<Bystander>& person : people)
        person->brain.release();
    level->characters.clear();
}

} // namespace
