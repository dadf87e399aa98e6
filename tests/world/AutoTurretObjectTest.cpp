// Automatic turrets: the level record and its versions, the fire timer,
// aiming, targets by name and the events that switch them.

#include "world/AutoTurretObject.h"

#include <gtest/gtest.h>

#include <cmath>

#include "PhysicsLevelFixture.h"
#include "core/Random.h"
#include "weapon/NPCWeapon.h"
#include "world/CharacterEvents.h"
#include "world/Event.h"

namespace {

using worldtest::adopt;
using zv::Vector4;

// A named object of a chosen kind at a point, in the level.
class Mark : public worldtest::TestObject {
public:
    // The kind is fixed at construction because a turret decides from getKind() how high to aim,
    // and the level asks for it through the base class.
    explicit Mark(zv::ObjectKind kind) : mKind(kind) {}
    zv::ObjectKind getKind() const override { return mKind; }

private:
    zv::ObjectKind mKind;
};

// Tests build turrets through turret(), give them targets through mark() and judge them by rounds
// used. Nothing here runs the level's own frame loop, so a turret fires only when a test calls
// update().
class AutoTurretTest : public worldtest::PhysicsLevelFixture {
protected:
    // A turret at p looking along +z with an MP-34, inactive, no spread, no
    // box.
    zv::Ref<zv::AutoTurretObject> turret(const Vector4& p = Vector4(0, 0, 0, 1)) {
        zv::Ref<zv::AutoTurretObject> t = adopt(new zv::AutoTurretObject);
        zv::Matrix4 m;
        // The translation sits in elements 12 to 14, so the axes keep their default directions and
        // the turret looks along +z.
        m.M[12] = p.x, m.M[13] = p.y, m.M[14] = p.z;
        // EXPECT is used because an ASSERT macro returns without a value and so can't stand in a
        // function that returns a turret.
        EXPECT_TRUE(t->initWeapon(zv::weaponMP34, m));
        t->placementBox = Vector4(0, 0, 0, 1);
        t->getWeapon()->showTracer = 0;
        return t;
    }
    zv::Ref<Mark> mark(const std::string& name, zv::ObjectKind kind, const Vector4& at) {
        zv::Ref<Mark> m = adopt(new Mark(kind));
        m->setName(name);
        m->setPosition(at);
        m->addToLevel();
        return m;
    }
    // Shots fired so far: each bullet takes one round from the magazine,
    // which the turret never refills.
    static int shots(const zv::AutoTurretObject& t) {
        // The count is right only for a weapon that started with a full magazine, and it can't be
        // used to count beyond one magazine.
        return t.getWeapon()->getClipSize() - t.getWeapon()->getAmmo();
    }

    // The version has to be set before writing, since the writer takes the record's layout from
    // the stream.
    static zv::ByteArray record(zv::AutoTurretObject& t, int version) {
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        out.setVersion(version);
        EXPECT_TRUE(t.writeLevel(out));
        return bytes;
    }
};

TEST_F(AutoTurretTest, TheRateScaleAndTheThirtyShotCapGovernTheFireTimer) {
    // Intervals of exact binary fractions, so that the timer lands on 0.
    const float interval = 0.25f;
    // With 0.25 s between shots, the scales give intervals of 0.25, 0.125 and 0.0625 s. Ten frames
    // of 0.25 s make 2.5 s, hence 10, 20 and 40 shots.
    for (const float scale : {1.0f, 2.0f, 4.0f}) {
        zv::Ref<zv::AutoTurretObject> t = turret();
        t->getWeapon()->fireInterval = interval;
        t->rateScale = scale;
        t->active = true;
        t->update(interval);
        // The first frame is counted apart, so that a shot due at once on a new timer doesn't add
        // to the steady rate measured below.
        const int first = shots(*t);
        for (int frame = 0; frame < 10; ++frame)
            t->update(interval);
        EXPECT_EQ(shots(*t) - first, static_cast<int>(10 * scale)) << scale;
    }
    // A frame of 100 intervals fires 30 shots and leaves the rest owed.
    zv::Ref<zv::AutoTurretObject> slow = turret();
    slow->active = true;
    // This is a single frame of 25 seconds, far more than the cap lets through at once.
    slow->update(100.0f * interval);
    EXPECT_EQ(shots(*slow), 30);
    // A timer below zero is firing time still owed, which later updates can work off.
    EXPECT_LT(slow->fireTimer, 0.0f);
    // Switched off, the timer is forgotten.
    slow->active = false;
    // Without this reset, the owed time would come out as a burst when the turret is switched on
    // again. The timer is set to exactly 0, so no tolerance is needed.
    slow->update(interval);
    EXPECT_EQ(slow->fireTimer, 0.0f);
}

TEST_F(AutoTurretTest, AFireOnceTurretFiresOneShotPerActivation) {
    zv::Ref<zv::AutoTurretObject> t = turret();
    t->fireOnce = true;
    for (int activation = 1; activation <= 3; ++activation) {
        // The turret is switched on by an event each time, as the shot of the round before has
        // switched it off.
        t->handleEvent(zv::EventFactory::create(zv::eventActivate), zv::eventActivate);
        EXPECT_TRUE(t->active);
        for (int frame = 0; frame < 5; ++frame)
            t->update(10.0f);
        // One turret serves all three rounds, so the count adds up to 1, 2 and 3. Five frames of
        // 10 seconds each would give many more shots if the first didn't end the firing.
        EXPECT_EQ(shots(*t), activation);
        EXPECT_FALSE(t->active);
    }
}

TEST_F(AutoTurretTest, ACharacterIsAimedAboveItsFeetAndOtherObjectsAtTheirPosition) {
    // Only the NPC kind is aimed at 1.25 above its position. The player's kind and the kind 99,
    // which stands for other objects, are aimed at directly.
    const struct {
        zv::ObjectKind kind;
        float aimedY;
    } cases[] = {{zv::npcObjectKind, 1.25f}, {zv::playerObjectKind, 0.0f}, {99, 0.0f}};
    for (const auto& c : cases) {
        zv::Ref<zv::AutoTurretObject> t = turret();
        t->setTarget(mark("target", c.kind, Vector4(0, 0, 10, 1)));
        t->active = true;
        t->update(0.01f);
        // Column 2 is the turret's z axis, the direction it fires in.
        const Vector4 z = t->getTransform().column(2);
        // The axis has unit length, so its y alone isn't the slope. Dividing by z gives height
        // over distance: for the NPC 1.25 / 10 = 0.125, for the others 0.
        EXPECT_NEAR(z.y / z.z, c.aimedY / 10.0f, 1e-5f) << c.kind;
        EXPECT_NEAR(z.x, 0.0f, 1e-6f);
    }
}

TEST_F(AutoTurretTest, SpreadDeviatesShotsWithinItsSlopesAndExactAimStillDrawsThreeNumbers) {
    zv::Ref<zv::AutoTurretObject> t = turret();
    for (int i = 0; i < 200; ++i) {
        zv::Matrix4 m;
        zv::AutoTurretObject::aimAlong(m, Vector4(0, 0, 1, 0), 0.1f, 0.05f);
        const Vector4 d = m.column(2);
        // Before renormalising z lay within [0.9, 1.1]; the ratios keep the
        // slopes.
        EXPECT_LE(std::fabs(d.x / d.z), 0.1f / 0.9f + 1e-5f);
        // The worst case has z at 0.9: x of 0.1 then gives a slope of about 0.111 and y of 0.05
        // about 0.056. That is why both bounds lie above the spread itself.
        EXPECT_LE(std::fabs(d.y / d.z), 0.05f / 0.9f + 1e-5f);
    }
    // The generator is copied by value before the call, so its sequence can be replayed below from
    // the same point.
    const zv::RandomGenerator before = zv::globalRandom;
    zv::Matrix4 m;
    zv::AutoTurretObject::aimAlong(m, Vector4(3, 0, 4, 0), 0.0f, 0.0f);
    zv::RandomGenerator expected = before;
    // Three steps must be taken even with no spread. Otherwise an exact turret would shift the
    // shared random sequence for all code that draws after it.
    expected.step(), expected.step(), expected.step();
    EXPECT_EQ(zv::globalRandom.state, expected.state);
    // The direction (3, 0, 4) has length 5 and comes out as (0.6, 0, 0.8). Elements 8 and 10 are x
    // and z of column 2.
    EXPECT_FLOAT_EQ(m.M[8], 0.6f);
    EXPECT_FLOAT_EQ(m.M[10], 0.8f);
}

TEST_F(AutoTurretTest, ATargetStandingOnTheTurretLeavesItFiringAlongItsOwnAxis) {
    zv::Ref<zv::AutoTurretObject> t = turret(Vector4(2, 1, 3, 1));
    // Target and turret share one position, so the direction between them is the zero vector,
    // which can't be normalised; dividing by its length would fill the matrix with NaN.
    t->setTarget(mark("onTop", 99, Vector4(2, 1, 3, 1)));
    t->active = true;
    t->update(1.0f);
    EXPECT_GT(shots(*t), 0);
    // The weapon's own matrix is checked, since it is placed from the turret's aim.
    const zv::Matrix4 placed = t->getWeapon()->getTransform();
    for (float element : placed.M)
        EXPECT_FALSE(std::isnan(element));
    EXPECT_FLOAT_EQ(placed.M[10], 1.0f);
}

TEST_F(AutoTurretTest, AnAttackEventRetargetsByNameAndSwitchesOnOnlyWhenTheTargetExists) {
    mark("barrel", 99, Vector4(0, 0, 5, 1));
    zv::Ref<zv::AutoTurretObject> t = turret();
    // The order matters. The unknown name comes while the turret is active with a valid target, so
    // it must both switch it off and drop the old target; the last case shows that it recovers.
    const struct {
        const char* name;
        bool active;
    } cases[] = {{"barrel", true}, {"nobody", false}, {"barrel", true}};
    for (const auto& c : cases) {
        zv::Ref<zv::Event> attack = zv::EventFactory::create(zv::eventCharacterAttack);
        // The cast holds only because the factory makes a CharacterAttackEvent for this event
        // number.
        static_cast<zv::CharacterAttackEvent&>(*attack).target = c.name;
        t->handleEvent(attack, zv::eventCharacterAttack);
        EXPECT_EQ(t->active, c.active) << c.name;
        EXPECT_EQ(t->getTarget().isValid(), c.active) << c.name;
        // The name is used up even when nothing bears it, so no later lookup can bring the failed
        // target back.
        EXPECT_TRUE(t->targetName.empty());
    }
    // The last case left the turret active, so this event has something to switch off.
    t->handleEvent(zv::EventFactory::create(zv::eventDeactivate), zv::eventDeactivate);
    EXPECT_FALSE(t->active);
}

TEST_F(AutoTurretTest, TheRecordKeepsItsFieldsAndTheTargetIsFoundByNameAfterTheLoad) {
    zv::Ref<Mark> barrel = mark("barrel", 99, Vector4(0, 0, 5, 1));
    zv::Ref<zv::AutoTurretObject> t = turret(Vector4(1, 2, 3, 1));
    t->active = true;
    t->fireOnce = true;
    t->rateScale = 1.5f;
    t->spread[0] = 0.1f, t->spread[1] = 0.2f, t->spread[2] = 0.3f;
    t->exactAim = true;
    t->placementBox = Vector4(0.4f, 0.5f, 0.6f, 1);
    // turret() has already cleared showTracer, so three switches are off and the fire sound stays
    // on. A reader that mixed them up would show in the checks below.
    t->getWeapon()->showMuzzle = 0;
    t->getWeapon()->showBrass = 0;
    t->setTarget(barrel);
    const zv::ByteArray bytes = record(*t, zv::levelFileVersion);
    zv::Ref<zv::Object> read = worldtest::readIntoLevel(zv::AutoTurretObject::kind, bytes);
    ASSERT_TRUE(read.isValid());
    auto& copy = static_cast<zv::AutoTurretObject&>(*read);
    EXPECT_EQ(copy.getWeapon()->getType(), zv::weaponMP34);
    EXPECT_TRUE(copy.active);
    EXPECT_TRUE(copy.fireOnce);
    EXPECT_EQ(copy.rateScale, 1.5f);
    EXPECT_EQ(copy.spread[2], 0.3f);
    EXPECT_TRUE(copy.exactAim);
    EXPECT_EQ(copy.placementBox.z, 0.6f);
    EXPECT_EQ(copy.getWeapon()->showMuzzle, 0);
    EXPECT_EQ(copy.getWeapon()->showBrass, 0);
    EXPECT_EQ(copy.getWeapon()->showTracer, 0);
    EXPECT_EQ(copy.getWeapon()->playFireSound, 1);
    EXPECT_EQ(copy.getPosition().y, 2.0f);
    // Loading only brings back the name, because the target may stand later in the level than the
    // turret. The object is looked up by resolveReferences().
    EXPECT_EQ(copy.targetName, "barrel");
    copy.resolveReferences();
    EXPECT_EQ(copy.getTarget().get(), barrel.get());
    // Equal bytes also cover what has no check of its own above, such as the first two spread
    // values.
    EXPECT_EQ(record(copy, zv::levelFileVersion), bytes);
}

TEST_F(AutoTurretTest, AnOldRecordTurnsTheSwitchesOnAndHasNoBox) {
    zv::Ref<zv::AutoTurretObject> t = turret();
    // Version 61: no switches, no exact aim, no box.
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(61);
    // The fields are written one by one, as their order and widths are the format; a changed type
    // here would shift all that follows.
    zv::writeValue(out, std::uint16_t(7));
    zv::writeValue(out, std::uint8_t(1));
    zv::writeValue(out, std::uint8_t(0));
    zv::writeValue(out, 1.0f);
    zv::writeString(out, "");
    for (int i = 0; i < 3; ++i)
        zv::writeValue(out, 0.0f);
    // The qualified call writes only the base part. A virtual call would write the turret's own
    // fields a second time.
    t->MatrixObject::writeLevel(out);
    zv::MemReadStream in(&bytes);
    in.setVersion(61);
    zv::Ref<zv::Object> read = zv::createLevelObject(zv::AutoTurretObject::kind, in);
    ASSERT_TRUE(read.isValid());
    // The list keeps the object for the fixture, which destroys it with the others.
    worldtest::madeObjects().push_back(read);
    auto& old = static_cast<zv::AutoTurretObject&>(*read);
    const zv::NPCWeapon& weapon = *old.getWeapon();
    // Each switch is 0 or 1, so the sum is 4 only when all four are on.
    EXPECT_EQ(weapon.playFireSound + weapon.showMuzzle + weapon.showTracer + weapon.showBrass, 4);
    EXPECT_EQ(old.placementBox.lengthSquared(), 0.0f);
    EXPECT_TRUE(old.active);
}

TEST_F(AutoTurretTest, ATypeWithoutAnNpcWeaponOrAShortRecordFailsTheRecordWithALogLine) {
    const struct {
        std::uint16_t type;
        const char* message;
    } cases[] = {
        {12, "Rize-Dezedo 5000 failed to initialize: NPCWeapon::create failed on type 12\n"},
        {34, "turret.lvl: automatic turret"},
    };
    for (const auto& c : cases) {
        zv::Ref<zv::AutoTurretObject> t = turret();
        zv::ByteArray bytes = record(*t, zv::levelFileVersion);
        // The record begins with the weapon type, low byte first. Changing that byte is enough,
        // since the high byte is 0 for these types.
        bytes[0] = static_cast<std::uint8_t>(c.type);
        worldtest::ErrorListener errors;
        EXPECT_TRUE(worldtest::readIntoLevel(zv::AutoTurretObject::kind, bytes, "turret.lvl").isNull());
        EXPECT_TRUE(errors.contains(c.message)) << errors.text();
    }
    zv::Ref<zv::AutoTurretObject> t = turret();
    const zv::ByteArray whole = record(*t, zv::levelFileVersion);
    // The lengths run from half of the two-byte type to a record that lacks only its last byte.
    for (std::size_t cut : {std::size_t(1), std::size_t(9), std::size_t(20), whole.size() - 1}) {
        const zv::ByteArray part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        worldtest::ErrorListener errors;
        EXPECT_TRUE(worldtest::readIntoLevel(zv::AutoTurretObject::kind, part, "turret.lvl").isNull()) << cut;
        EXPECT_TRUE(errors.contains("turret.lvl")) << cut << errors.text();
    }
}

} // namespace
