/*
 * Checks how a character and its level act on each other: membership in the character list, the
 * booking of deaths, and the effects of water, platforms, turning and events. For deaths,
 * AlertRecorder takes the place of the brain. A lethal applyDamage leads to onKilled, which sends
 * the team alert to the brain and, for the player's kills, adds an entry to the level's fallen
 * list. The remaining tests set a state, call update or a single method, and read the character's
 * fields; one works on bare controllers without a character.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/AiBrain.h"
#include "ai/AiEntity.h"
#include "CharacterFixture.h"
#include "character/CharacterHitReport.h"
#include "world/Level.h"
#include "world/PlayerEvents.h"
#include "world/PlatformObject.h"

namespace chartest {
namespace {

using zv::Vector4;

// Keeps copies of the values checked later, so nothing refers to the report after the call that
// brought it.
struct Alert {
    float weight;
    std::uint16_t teams;
    bool officer;
    std::int32_t zone;
};

// A brain that only writes down the team alerts it is asked to send.
class AlertRecorder : public zv::AiBrain {
public:
    // Only a reference to the list is held, so the list must outlive the brain. It belongs to the
    // fixture for that reason and stays readable whatever happens to the character.
    explicit AlertRecorder(std::vector<Alert>& into) : zv::AiBrain(nullptr), alerts(into) {}
    void alertTeam(const zv::AlertReport& report) override {
        alerts.push_back({report.weight, report.team, report.officer != 0, report.zone});
    }
    std::vector<Alert>& alerts;
};

class CharacterLevel : public CharacterFixture {
protected:
    // The character's death reaches its brain.
    void listen(TestCharacter& c) { c.brain = zv::Ref<zv::AiBrain>(new AlertRecorder(alerts)); }
    // Team and hit point stay at their defaults, and a test that needs them fills them in
    // afterwards.
    zv::DamageInfo hit(float amount, std::int32_t zone, bool fromPlayer) {
        zv::DamageInfo d;
        d.amount = amount;
        d.zone = zone;
        d.fromPlayer = fromPlayer ? 1 : 0;
        return d;
    }
    std::vector<Alert> alerts;
};

// Removal does not keep the order. From a, b, c, taking out a moves c into its place and gives c,
// b; adding a again appends it and gives c, b, a. An index into the list is therefore not stable
// across a removal.
TEST_F(CharacterLevel, CharactersJoinAndLeaveTheLevelsCharacterList) {
    zv::Ref<TestCharacter> a = makeCharacter(zv::npcKind, Vector4(0, 50, 0, 1));
    zv::Ref<TestCharacter> b = makeCharacter(zv::npcKind, Vector4(5, 50, 0, 1));
    zv::Ref<TestCharacter> c = makeCharacter(zv::playerKind, Vector4(10, 50, 0, 1));
    a->addToLevel(); // a second add changes nothing
    ASSERT_EQ(level->characters.size(), 3u);
    EXPECT_EQ(level->characters[0].get(), a.get());
    EXPECT_EQ(level->characters[2].get(), c.get());

    a->removeFromLevel();
    ASSERT_EQ(level->characters.size(), 2u);
    EXPECT_EQ(level->characters[0].get(), c.get()) << "the last entry fills the hole";
    EXPECT_EQ(level->characters[1].get(), b.get());
    // Removing a character that is no longer listed must leave the others alone.
    a->removeFromLevel();
    EXPECT_EQ(level->characters.size(), 2u);

    a->addToLevel();
    ASSERT_EQ(level->characters.size(), 3u);
    EXPECT_EQ(level->characters[2].get(), a.get());
}

// An alert goes out even when its weight is 0, as for the two leg zones; the zone changes the
// weight and not whether the team is told. A damage of 500 makes every hit lethal.
TEST_F(CharacterLevel, TeamAlertWeightsByZone) {
    struct Case {
        std::int32_t zone;
        float weight;
    };
    const Case cases[] = {{0, 0.3f}, {-1, 1.0f}, {2, 0.0f}, {3, 0.0f}};
    for (const Case& k : cases) {
        // The list is shared by all rows, so it has to be emptied for the count of 1 to hold.
        alerts.clear();
        zv::Ref<TestCharacter> t = makeCharacter(zv::npcKind, Vector4(0, 50, 0, 1));
        // The team told is the agent's.
        zv::Ref<zv::AiEntity> agent = zv::createAiEntity();
        agent->addTeam(0x4);
        t->setAiEntity(agent);
        listen(*t);
        // The officer flag is set in one row only, which shows that the report carries the
        // victim's own flag.
        t->description.officer = k.zone == -1;
        zv::DamageInfo d = hit(500.0f, k.zone, false);
        // High on the body: a zone search keeps zone 0.
        d.hitPoint = t->getPosition() + Vector4(0, 2.0f, 0, 0);
        t->applyDamage(d, nullptr);
        ASSERT_EQ(alerts.size(), 1u) << k.zone;
        EXPECT_FLOAT_EQ(alerts[0].weight, k.weight) << k.zone;
        EXPECT_EQ(alerts[0].zone, k.zone);
        EXPECT_EQ(alerts[0].teams, 0x4);
        EXPECT_EQ(alerts[0].officer, k.zone == -1);
        EXPECT_TRUE(level->fallen.empty()) << "not killed by the player";
    }
}

// The fallen list and the alert belong to the change from alive to dead, not to onKilled as such.
// One lethal hit and three hits on the body make four onKilled calls but one entry and one alert.
TEST_F(CharacterLevel, KillsAreBookedOncePerLife) {
    zv::Ref<TestCharacter> t = makeCharacter(zv::npcKind, Vector4(0, 50, 0, 1));
    t->setName("victim");
    listen(*t);

    zv::DamageInfo first = hit(150.0f, -1, true);
    t->applyDamage(first, nullptr);
    ASSERT_EQ(level->fallen.size(), 1u);
    EXPECT_EQ(level->fallen[0].name, "victim");
    EXPECT_EQ(level->fallen[0].id, t->getId());
    EXPECT_TRUE(level->hasFallenWithId(t->getId()));
    EXPECT_EQ(alerts.size(), 1u);

    // Hits on the body: the body reaction runs again, the books do not.
    for (int i = 0; i < 3; ++i) {
        // Even a hit of amount 0 reaches onKilled once the character is dead.
        zv::DamageInfo again = hit(0.0f, -1, true);
        t->applyDamage(again, nullptr);
    }
    EXPECT_EQ(t->killCalls, 4);
    EXPECT_EQ(level->fallen.size(), 1u);
    EXPECT_EQ(alerts.size(), 1u);

    // A new life is booked again.
    t->setHealth(100.0f);
    zv::DamageInfo second = hit(150.0f, -1, true);
    t->applyDamage(second, nullptr);
    // Both entries come from the same character, so the list is not kept unique by id.
    EXPECT_EQ(level->fallen.size(), 2u);
    EXPECT_EQ(alerts.size(), 2u);
}

TEST_F(CharacterLevel, DyingOrStartDeadCharactersDoNotAlert) {
    zv::Ref<TestCharacter> dying = makeCharacter(zv::npcKind, Vector4(0, 50, 0, 1));
    listen(*dying);
    // onKilled is called directly here, past applyDamage, so these two fields alone decide whether
    // the alert is held back.
    dying->deathTimer = 0.0f;
    dying->onKilled(hit(0.0f, 0, true));
    zv::Ref<TestCharacter> startDead = makeCharacter(zv::npcKind, Vector4(5, 50, 0, 1));
    listen(*startDead);
    startDead->deathStepCounter = 4;
    startDead->onKilled(hit(0.0f, 0, false));
    EXPECT_TRUE(alerts.empty());
    // The single entry is the dying one's. The other kill was not made by the player and is not
    // listed.
    EXPECT_EQ(level->fallen.size(), 1u) << "the player's kill is listed all the same";
}

TEST_F(CharacterLevel, ShieldFlashFades) {
    zv::Ref<TestCharacter> plain = makeCharacter(zv::npcKind, Vector4(0, 50, 0, 1));
    EXPECT_EQ(plain->shield.get(), nullptr);

    // The setup is written out because makeCharacter offers no way to pass a description. Armour
    // of 50 is what gives this character a shield, where the plain one has none.
    zv::CharacterSetup setup;
    setup.description.maxArmor = 50.0f;
    setup.boundsMin = Vector4(-0.5f, 0, -0.5f, 0);
    setup.boundsMax = Vector4(0.5f, 2, 0.5f, 0);
    setup.placement.M[13] = 60.0f;
    zv::Ref<TestCharacter> armoured = worldtest::adopt(new TestCharacter(zv::npcKind));
    ASSERT_TRUE(armoured->init(setup));
    ASSERT_NE(armoured->shield.get(), nullptr);
    armoured->shield->flashTime = 0.5f;
    armoured->update(0.1f);
    // 0.5 less the step of 0.1 leaves 0.4. The later step of 1.0 is longer than what remains, and
    // the time must stop at 0 instead of going negative.
    EXPECT_NEAR(armoured->shield->flashTime, 0.4f, 1e-6f);
    EXPECT_NEAR(armoured->shield->flashLevel, 0.5f, 1e-6f);
    armoured->update(1.0f);
    EXPECT_FLOAT_EQ(armoured->shield->flashTime, 0.0f);
    EXPECT_FLOAT_EQ(armoured->shield->flashLevel, 0.0f);
}

TEST_F(CharacterLevel, ImmersionIsMeasuredAgainstTheWaterSurface) {
    // A water volume whose surface lies at y = 10.
    NxActor* water = box(0, 5, 0, 20, 5, 20);
    // Group 6 is what makes this box count as water when the surface is looked for.
    water->getShapes()[0]->setGroup(6);
    // Immersion is the depth of the feet below the surface divided by 1.8. With the centre at 10
    // the feet are at 9, so 1 / 1.8, about 0.56. At 9.5 they are at 8.5, so 1.5 / 1.8, about 0.83.
    // At 12 they are at 11, above the water, which gives 0.
    struct Case {
        bool inWater;
        float centreY;
        float expected;
    };
    // Feet at centre - 1, eye at centre + 0.8: 1.8 from feet to eye.
    const Case cases[] = {
        {false, 10.0f, 0.0f},
        {true, 10.0f, 1.0f / 1.8f},
        {true, 12.0f, 0.0f},          // feet above the surface
        {true, 9.5f, 1.5f / 1.8f},
    };
    for (const Case& k : cases) {
        zv::Ref<TestCharacter> c = makeCharacter(zv::npcKind, Vector4(0, k.centreY, 0, 1));
        c->setPosition(Vector4(0, k.centreY, 0, 1));
        c->setInWater(k.inWater);
        // A value that no row expects, so it shows whether an update has measured anew or left the
        // field alone.
        c->immersion = 0.25f;
        c->update(0.0f);
        if (k.inWater) {
            EXPECT_FLOAT_EQ(c->immersion, 0.25f) << "measured only every 0.3 s";
        }
        // The update before may have moved the character, and the depth must be measured from the
        // exact height of the row.
        c->setPosition(Vector4(0, k.centreY, 0, 1));
        // One step longer than the 0.3 s interval makes the measurement due at once.
        c->update(0.35f);
        EXPECT_NEAR(c->immersion, k.expected, 1e-3f) << k.centreY;
        EXPECT_FLOAT_EQ(c->footsteps.wadingDepth, c->immersion);
    }
    // With the water gone, the last character finds no surface at all while still marked as in
    // water.
    zv::releaseActor(water);
    // No water surface below: fully immersed.
    zv::Ref<TestCharacter> c = makeCharacter(zv::npcKind, Vector4(0, 10, 0, 1));
    c->setInWater(true);
    c->update(0.35f);
    EXPECT_FLOAT_EQ(c->immersion, 1.0f);
}

TEST_F(CharacterLevel, AirborneRidersStayOnlyOnPlatformsThatKeepThem) {
    for (bool keep : {false, true}) {
        zv::Ref<zv::PlatformObject> platform = worldtest::adopt(new zv::PlatformObject);
        platform->setKeepsRiders(keep);
        zv::Ref<TestCharacter> c = makeCharacter(zv::npcKind, Vector4(0, 50, 0, 1));
        c->setPendingPlatform(zv::WeakRef<zv::Object>(platform.block()));
        ASSERT_FALSE(c->isOnGround());
        // The first call makes the pending platform the current one in both cases, and drops the
        // pending one if the platform does not keep riders. The second call then takes over what
        // is pending, so an airborne rider loses such a platform one call later.
        c->followPlatform();
        EXPECT_EQ(c->getCurrentPlatform().get(), static_cast<zv::Object*>(platform.get()));
        EXPECT_EQ(c->pendingPlatform.isValid(), keep) << keep;
        c->followPlatform();
        EXPECT_EQ(c->getCurrentPlatform().isValid(), keep) << keep;
    }
}

TEST_F(CharacterLevel, RotateBoxTurnsTheControllerBox) {
    for (bool rotate : {false, true}) {
        zv::Ref<TestCharacter> c = makeCharacter(zv::npcKind, Vector4(0, 50, 0, 1));
        c->description.rotateBox = rotate;
        // A quarter turn about y. It turns the character's orientation in both rounds, but the
        // controller box follows only with rotateBox set and otherwise stays unrotated.
        c->rotateAboutAxis(1, 3.14159265f / 2.0f, false);
        c->update(1.0f / 60.0f);
        const NxMat33 m = c->getController()->getActor()->getGlobalOrientation();
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) {
                // The two matrix types store their elements in transposed order, so row r and
                // column col of the physics matrix is element 4 * col + r here.
                const float expected = rotate ? c->orientation.M[4 * col + r] : (r == col ? 1.0f : 0.0f);
                EXPECT_NEAR(m.m[r][col], expected, 1e-4f) << rotate << " " << r << col;
            }
        EXPECT_NEAR(c->getPosition().x, 0.0f, 1e-4f) << "turning leaves the box where it was";
    }
}

// A callback that answers every controller contact with a fixed action.
class FixedAction : public NxUserControllerHitReport {
public:
    explicit FixedAction(NxControllerAction a) : action(a) {}
    NxControllerAction onShapeHit(const NxControllerShapeHit&) override { return NX_ACTION_NONE; }
    NxControllerAction onControllerHit(const NxControllersHit&) override {
        ++hits;
        return action;
    }
    NxControllerAction action;
    // Shows that the callback was really asked; otherwise a mover that met nothing could pass for
    // one that was stopped.
    int hits = 0;
};

// The boxes are 1 wide with centres 2 apart, so the gap between them is 1. Without pushing, the
// mover stops the skin of 0.1 short of contact, at 0.9. With pushing it covers nearly all of the 2
// asked for and shoves the other from 2 to beyond 3.
TEST_F(CharacterLevel, ControllersPushOthersOnlyWhenAsked) {
    for (NxControllerAction action : {NX_ACTION_NONE, NX_ACTION_PUSH}) {
        FixedAction report(action);
        NxControllerManager* manager = zv::physicsControllerManager();
        NxBoxControllerDesc desc;
        desc.extents = NxVec3(0.5f, 1.0f, 0.5f);
        desc.skinWidth = 0.1f;
        desc.callback = &report;
        desc.position = {0.0, 50.0, 0.0};
        NxBoxController* mover = manager->createController(zv::physicsScene(), desc);
        // The descriptor is used for both controllers. Clearing the callback before the second one
        // means that only the mover reports contacts.
        desc.callback = nullptr;
        desc.position = {2.0, 50.0, 0.0};
        NxBoxController* other = manager->createController(zv::physicsScene(), desc);
        ASSERT_TRUE(mover && other);
        std::uint32_t flags = 0;
        mover->move(NxVec3(2.0f, 0.0f, 0.0f), 0xFFFFFFFFu, 0.0f, flags);
        EXPECT_GE(report.hits, 1);
        if (action == NX_ACTION_PUSH) {
            EXPECT_GT(other->getPosition().x, 3.0) << "shoved along the move";
            EXPECT_NEAR(other->getPosition().y, 50.0, 1e-6);
            EXPECT_GT(mover->getPosition().x, 1.8);
            EXPECT_LT(mover->getPosition().x + 1.0, other->getPosition().x) << "the boxes never overlap";
        } else {
            EXPECT_DOUBLE_EQ(other->getPosition().x, 2.0);
            EXPECT_NEAR(mover->getPosition().x, 0.9, 1e-3) << "stopped a skin short";
        }
        // Both must go before the round ends: the mover points to the local report, and the next
        // round puts new boxes at the same places.
        manager->releaseController(*mover);
        manager->releaseController(*other);
    }
}

TEST_F(CharacterLevel, SpeedChangeEventSetsTheSpeedFactor) {
    zv::Ref<TestCharacter> t = makeCharacter(zv::npcKind, Vector4(0, 50, 0, 1));
    zv::Ref<zv::Event> slow = zv::EventFactory::create(zv::eventCharacterModifySpeed);
    // The cast is unchecked, so the type named here has to match the event id given to the
    // factory.
    static_cast<zv::CharacterModifySpeedEvent&>(*slow).value = 0.4f;
    t->handleEvent(slow, zv::eventCharacterModifySpeed);
    EXPECT_FLOAT_EQ(t->speedFactor, 0.4f);
}

} // namespace
} // namespace chartest
