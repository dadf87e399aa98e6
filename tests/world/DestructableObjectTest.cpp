/*
 * Drives a DestructableObject through direct hits, damage events, timed updates and a save and
 * load, and checks its health, its condition and what reaches its two targets. The fixture
 * registers both targets in the level's name map before an object is built, because setup can
 * already change the condition and post an event. The condition log shows the order of the
 * changes, and the targets' queues show which changes sent an event.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "WorldFixture.h"
#include "character/DamageInfo.h"
#include "core/Stream.h"
#include "tests/support/LogCapture.h"
#include "world/CharacterEvents.h"
#include "world/DestructableObject.h"
#include "world/Event.h"
#include "world/Level.h"
#include "world/LevelFile.h"
#include "world/ObjectFactory.h"

namespace {

using zv::DestructableObject;

struct DestructableTest : worldtest::LevelFixture {
    zv::Ref<worldtest::TestObject> hurtTarget, deadTarget;
    void SetUp() override {
        LevelFixture::SetUp();
        hurtTarget = worldtest::TestObject::make();
        hurtTarget->setName("onHurt");
        deadTarget = worldtest::TestObject::make();
        deadTarget->setName("onDead");
        // These keys must match the names make passes to setTargets, or the object's events would
        // not reach the targets counted here.
        level->nameMap["onHurt"] = hurtTarget;
        level->nameMap["onDead"] = deadTarget;
    }
    // Targets are set before setup because setup settles the first condition: with health 0 the
    // hurt target gets its event without a single hit.
    zv::Ref<DestructableObject> make(float health, float threshold = 50.0f, float minimum = 1.0f, float bleed = 0.0f) {
        zv::Ref<DestructableObject> object = worldtest::adopt(new DestructableObject);
        object->setTargets("onHurt", "onDead");
        object->setup("", "", "", health, threshold, minimum, bleed);
        return object;
    }
    static void hit(DestructableObject& object, float amount) {
        zv::DamageInfo damage;
        // The object accepts this type. A DamageInfo left at its default type is refused unless
        // alternateKill is set.
        damage.type = 8;
        damage.amount = amount;
        object.applyDamage(damage, nullptr);
    }
};

// With the threshold at 50, 100 - 60 = 40 is HURT and a second 60 gives -20, which is DEAD. The
// 0.5 hit is under the minimum damage of 1 and changes nothing.
TEST_F(DestructableTest, HitsMoveItThroughItsConditions) {
    const struct {
        float health;
        std::vector<float> hits;
        int condition;
        std::uint32_t hurtEvents, deadEvents;
        // The conditions entered, in order, one per line.
        const char* log;
    } rows[] = {
        {100, {60}, zv::HURT, 1, 0, "GOOD\nHURT\n"},
        {100, {60, 60}, zv::DEAD, 1, 1, "GOOD\nHURT\nDEAD\n"},
        // Straight past the threshold to DEAD: the hurt target is left alone.
        {100, {150}, zv::DEAD, 0, 1, "GOOD\nDEAD\n"},
        {100, {0.5f}, zv::GOOD, 0, 0, "GOOD\n"},
        // Exactly 0 is not below 0.
        {100, {60, 40}, zv::HURT, 1, 0, "GOOD\nHURT\n"},
        {0, {}, zv::HURT, 1, 0, "HURT\n"},
        {-1, {10}, zv::DEAD, 0, 1, "DEAD\n"},
    };
    for (const auto& row : rows) {
        hurtTarget->eventQueue();
        // The capture starts before make because setup logs the first condition.
        zv::test::LogCapture warnings(zv::warningLog);
        zv::Ref<DestructableObject> object = make(row.health);
        for (float amount : row.hits)
            hit(*object, amount);
        EXPECT_EQ(object->getCondition(), row.condition) << row.health;
        std::string expected;
        // Puts the log prefix before each line of row.log. The copy runs to end + 1 so that the
        // newline stays, and "GOOD\nHURT\n" becomes two full log lines.
        for (const char* p = row.log; *p;) {
            const char* end = std::strchr(p, '\n');
            expected += "Changing condition of destructable: " + std::string(p, end + 1);
            p = end + 1;
        }
        EXPECT_EQ(warnings.text(), expected) << row.health;
        EXPECT_EQ(hurtTarget->eventQueue().size(), row.hurtEvents);
        EXPECT_EQ(deadTarget->eventQueue().size(), row.deadEvents);
        if (row.hurtEvents) {
            EXPECT_EQ(hurtTarget->eventQueue()[0]->getType(), zv::eventActivate);
        }
        // Both targets are shared by the rows, so their queues are emptied here. Otherwise the
        // next row would count these events too.
        hurtTarget->dispatchEvents();
        deadTarget->dispatchEvents();
    }
}

// The same 80 points are sent twice. The first time health stays 100; with alternateKill set they
// count, and 100 - 80 leaves 20.
TEST_F(DestructableTest, OnlyAcceptedDamageCounts) {
    zv::Ref<DestructableObject> object = make(100);
    zv::DamageInfo bullet;
    bullet.amount = 80;
    object->applyDamage(bullet, nullptr);
    EXPECT_EQ(object->getHealth(), 100.0f);
    bullet.alternateKill = 1;
    object->applyDamage(bullet, nullptr);
    EXPECT_EQ(object->getHealth(), 20.0f);
}

// A damage event a level's trigger sends keeps its own kind: a charge's
// blast and a blow count as the game's own blasts and blows do, a shot's
// kind is refused as a bullet is, and the amount is the event's rate.
TEST_F(DestructableTest, DamageEventsCountByTheirOwnKind) {
    // Accepted kinds take the rate off 100 once. Health is not clamped at zero, so 150 leaves -50,
    // while a refused kind leaves 100.
    const struct {
        std::int32_t kind;
        float rate;
        float health; // after the event
        int condition;
    } rows[] = {
        {zv::damageExplosive, 60, 40, zv::HURT},
        {zv::damageExplosive, 150, -50, zv::DEAD},
        {zv::damageMelee, 60, 40, zv::HURT},
        {zv::damageCockPunch, 60, 40, zv::HURT},
        {zv::damageProjectile, 150, 100, zv::GOOD},
        {zv::damageSmallProjectile, 150, 100, zv::GOOD},
        {zv::damageGas, 150, 100, zv::GOOD},
    };
    for (const auto& row : rows) {
        zv::Ref<DestructableObject> object = make(100);
        zv::Ref<zv::Event> event = zv::EventFactory::create(zv::eventCharacterDamage);
        auto& damage = static_cast<zv::CharacterDamageEvent&>(*event);
        damage.damageType = row.kind;
        damage.damageRate = row.rate;
        // Posting only queues the event; health changes when dispatchEvents hands it to the
        // object.
        object->postEvent(event);
        object->dispatchEvents();
        EXPECT_EQ(object->getHealth(), row.health) << "kind " << row.kind;
        EXPECT_EQ(object->getCondition(), row.condition) << "kind " << row.kind;
    }
    // Other events leave its health alone.
    zv::Ref<DestructableObject> object = make(100);
    object->postEvent(zv::EventFactory::create(zv::eventActivate));
    object->dispatchEvents();
    EXPECT_EQ(object->getHealth(), 100.0f);
}

// A positive rate drains health and a negative one heals. At 10 a second, thirty steps of 0.1 s
// take 30 down to 0, and the extra 0.01 s pushes it below.
TEST_F(DestructableTest, BleedingTurnsDeadOrHealsBack) {
    zv::Ref<DestructableObject> bleeding = make(30, 50, 1, 10);
    ASSERT_EQ(bleeding->getCondition(), zv::HURT);
    for (int i = 0; i < 30; ++i)
        bleeding->update(0.1f);
    EXPECT_EQ(bleeding->getCondition(), zv::HURT); // 3 s: 0, not below
    bleeding->update(0.01f);
    EXPECT_EQ(bleeding->getCondition(), zv::DEAD);
    const float dead = bleeding->getHealth();
    bleeding->update(1.0f);
    EXPECT_EQ(bleeding->getHealth(), dead); // only HURT bleeds

    // Heals 10 a second from 40. Ten steps reach the threshold of 50, which still counts as HURT;
    // the eleventh gives 51 and GOOD.
    zv::Ref<DestructableObject> healing = make(40, 50, 1, -10);
    for (int i = 0; i < 10; ++i)
        healing->update(0.1f);
    EXPECT_EQ(healing->getCondition(), zv::HURT); // exactly 50
    healing->update(0.1f);
    EXPECT_EQ(healing->getCondition(), zv::GOOD);
}

TEST_F(DestructableTest, LevelRecordRoundTripsAndOldRecordsDoNotBleed) {
    zv::Ref<DestructableObject> object = make(30, 50, 2, 10);
    // Set up again with effect names, so that the record has text to bring back.
    object->setup("good.eff", "hurt.eff", "dead.eff", 30, 50, 2, 10);
    for (int version : {static_cast<int>(zv::levelFileVersion), 77}) {
        SCOPED_TRACE(version);
        zv::ByteArray bytes;
        zv::MemWriteStream out(&bytes);
        // Writer and reader get the same version, because it decides how the record is laid out.
        out.setVersion(version);
        ASSERT_TRUE(object->writeLevel(out));
        zv::MemReadStream in(&bytes);
        in.setVersion(version);
        zv::Ref<zv::Object> back = zv::createLevelObject(DestructableObject::kind, in);
        ASSERT_TRUE(back.isValid());
        worldtest::madeObjects().push_back(back);
        // The reader must stop at the record's last byte, since whatever follows in a stream would
        // otherwise be read from the wrong place.
        EXPECT_EQ(in.tell(), static_cast<int>(bytes.size()));
        auto& read = dynamic_cast<DestructableObject&>(*back);
        EXPECT_EQ(read.getEffectName(zv::DEAD), "dead.eff");
        EXPECT_EQ(read.getHealth(), 30.0f);
        EXPECT_EQ(read.getMinimumDamage(), 2.0f);
        EXPECT_EQ(read.getHurtTarget(), "onHurt");
        EXPECT_EQ(read.getCondition(), zv::HURT);
        EXPECT_EQ(read.getBleedRate(), version >= 78 ? 10.0f : 0.0f);
        // Ten seconds at rate 10 take 30 to -70. The version 77 record came back with rate 0, so
        // its object stays HURT.
        read.update(10.0f);
        EXPECT_EQ(read.getCondition(), version >= 78 ? zv::DEAD : zv::HURT);
    }
    zv::ByteArray cut;
    zv::MemWriteStream cutOut(&cut);
    cutOut.setVersion(zv::levelFileVersion);
    object->writeLevel(cutOut);
    // Two bytes short, the record ends inside its last field, and the load must give null rather
    // than a half-read object.
    cut.resize(cut.size() - 2);
    zv::MemReadStream cutIn(&cut);
    // The name is set because the expected error message quotes it.
    cutIn.setName("levels/d.lvl");
    cutIn.setVersion(zv::levelFileVersion);
    worldtest::ErrorListener errors;
    EXPECT_TRUE(zv::createLevelObject(DestructableObject::kind, cutIn).isNull());
    EXPECT_TRUE(errors.contains("Destructable: levels/d.lvl: file ends inside a destructable's record\n"));
}

} // namespace
