// Formations: slot layout, joining, orders and their timing, losses, the
// level record, and the members' formation action.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ai/Actions.h"
#include "ai/FormationObject.h"
#include "core/Stream.h"
#include "tests/ai/SoldierFixture.h"
#include "world/CharacterEvents.h"
#include "world/LevelFile.h"
#include "world/LogicTrigger.h"

namespace {

using aitest::SoldierFixture;

zv::Matrix4 at(float x, float z) {
    zv::Matrix4 m;
    m.setIdentity();
    m.M[12] = x;
    m.M[14] = z;
    return m;
}

zv::Ref<zv::Event> modeOrder(const char* text, bool internal = false) {
    zv::Ref<zv::FormationModeEvent> e(new zv::FormationModeEvent);
    e->mode = text;
    e->fromFormation = internal ? 1 : 0;
    return e;
}

class FormationTest : public SoldierFixture {
protected:
    zv::Ref<zv::FormationObject> formation(int rows, const std::string& name = "column") {
        zv::Ref<zv::FormationObject> f = zv::FormationObject::create(at(0.0f, 0.0f), rows);
        f->setName(name);
        f->rowSpacing = 6.0f;
        f->columnSpacing = 3.0f;
        f->addToLevel();
        return f;
    }
    static zv::Vector4 offsetOf(const zv::FormationSlot& slot) { return slot.offset.column(3); }
    // Runs the formation's frames until the game clock passed the seconds.
    void run(zv::FormationObject& f, float seconds, float step = 0.25f) {
        for (float t = 0.0f; t < seconds; t += step) {
            zv::advanceGameTime(step);
            f.update(step);
            f.dispatchEvents();
        }
    }
};

TEST_F(FormationTest, SlotsFillColumnsSideBySideWithTheOfficerBeside) {
    zv::Ref<zv::FormationObject> f = formation(2);
    for (int i = 0; i < 8; ++i)
        f->addSlot();
    const struct {
        int slot;
        float x, z;
    } expected[] = {{0, 3.0f, 0.5f}, {1, 1.5f, -5.5f}, {2, 0.0f, 0.5f}, {3, -1.5f, -5.5f},
                    {4, 6.0f, 0.5f}, {5, 4.5f, -5.5f}, {6, -3.0f, 0.5f}, {7, -4.5f, -5.5f}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.slot);
        EXPECT_FLOAT_EQ(offsetOf(*f->slots[e.slot]).x, e.x);
        EXPECT_FLOAT_EQ(offsetOf(*f->slots[e.slot]).z, e.z);
    }
    EXPECT_FLOAT_EQ(offsetOf(*f->officerSlot).x, 10.5f);
    EXPECT_FLOAT_EQ(offsetOf(*f->officerSlot).z, -6.0f);

    // One row: nobody kneels.
    zv::Ref<zv::FormationObject> line = formation(1, "line");
    for (int i = 0; i < 6; ++i)
        line->addSlot();
    for (const auto& slot : line->slots)
        EXPECT_FALSE(slot->kneel);
    line.deleteObject();
    f.deleteObject();
}

TEST_F(FormationTest, EmptyFormationCountsAsWholeNotNaN) {
    zv::Ref<zv::FormationObject> f = formation(2);
    EXPECT_EQ(f->strength(), 0.0f);
    EXPECT_FALSE(std::isnan(f->strength()));
    for (int i = 0; i < 8; ++i)
        f->addSlot();
    f->emptySlots = 3;
    EXPECT_FLOAT_EQ(f->strength(), 0.625f);
    f.deleteObject();
}

TEST_F(FormationTest, OrdersAreAnnouncedThenCarriedOutASecondLater) {
    zv::Ref<zv::FormationObject> f = formation(2);
    f->mode = zv::formationRun;

    // A volley is five timed orders and no mode change before three seconds.
    f->postEvent(modeOrder("volley"));
    ASSERT_EQ(f->pendingOrders.size(), 5u);
    float delays[5];
    for (std::size_t i = 0; i < 5; ++i)
        delays[i] = f->pendingOrders[i].delay;
    EXPECT_EQ(std::vector<float>(delays, delays + 5), (std::vector<float>{2.0f, 3.0f, 5.0f, 6.0f, 8.0f}));
    run(*f, 2.75f);
    EXPECT_EQ(f->mode, zv::formationRun);
    run(*f, 0.5f);
    EXPECT_EQ(f->mode, zv::formationAim);
    EXPECT_TRUE(f->silent);
    f->pendingOrders.clear();

    // "jog" names no mode: dropped without a word; "march" waits a second.
    f->postEvent(modeOrder("jog"));
    EXPECT_TRUE(f->pendingOrders.empty());
    f->postEvent(modeOrder("march"));
    ASSERT_EQ(f->pendingOrders.size(), 1u);
    run(*f, 0.75f);
    EXPECT_EQ(f->mode, zv::formationAim);
    run(*f, 0.5f);
    EXPECT_EQ(f->mode, zv::formationMarch);
    EXPECT_TRUE(errors.text().empty()) << errors.text();

    // A mode text that arrives without being announced is reported.
    f->queueEvent(modeOrder("jog"));
    f->dispatchEvents();
    EXPECT_NE(errors.text().find("Unknown formation mode \"jog\""), std::string::npos);
    EXPECT_EQ(f->mode, zv::formationMarch);
    f.deleteObject();
}

TEST_F(FormationTest, MembersTakeTheNearestSlotAndTheOfficerHisOwn) {
    zv::Ref<zv::FormationObject> f = formation(2);
    auto a = makeSoldier(zv::Vector4(3.0f, 0.0f, -6.0f, 1.0f), zv::soldierPlain, "a");
    auto b = makeSoldier(zv::Vector4(20.0f, 0.0f, 0.0f, 1.0f), zv::soldierPlain, "b");
    auto officer = makeSoldier(zv::Vector4(0.0f, 0.0f, 0.0f, 1.0f), zv::soldierPlain, "captain");
    officer->description.officer = true;
    // A logic trigger watching the formation watches whoever joins it.
    zv::Ref<zv::LogicTrigger> watcher(new zv::LogicTrigger);
    f->addWatcher(watcher);
    f->addWatcher(watcher);
    ASSERT_EQ(f->watchers.size(), 1u);
    const auto watched = [&watcher] {
        std::vector<std::string> names;
        for (const zv::LogicTrigger::Entry& e : watcher->entries)
            names.push_back(e.character.isValid() ? e.character->getName() : std::string("?"));
        std::sort(names.begin(), names.end());
        return names;
    };
    for (int i = 0; i < 4; ++i)
        f->addSlot();
    EXPECT_EQ(f->addMember(a, false, false, false), f->slots[1]);
    // The officer flag is the character's, not the caller's.
    EXPECT_EQ(f->addMember(b, false, true, false), f->slots[0]);
    EXPECT_EQ(f->addMember(officer, true, false, true), f->officerSlot);
    EXPECT_EQ(officer->getFormation().get(), f.get());
    // Beside four slots in two rows, x = 3 x (2 + 3) x 0.5, give or take
    // the outer places' jitter.
    EXPECT_NEAR(officer->getPosition().x, 7.5f, 1.0f);
    // Joining brought the unit up to the members' own speeds.
    EXPECT_FLOAT_EQ(f->runSpeed, a->description.runSpeed);
    EXPECT_EQ(watched(), (std::vector<std::string>{"a", "b", "captain"}));
    // Joining again leaves one entry, not two.
    f->addMember(a, false, false, false);
    EXPECT_EQ(watched(), (std::vector<std::string>{"a", "b", "captain"}));

    // A break empties every place; the members are free again and no longer
    // watched through the formation.
    f->queueEvent(modeOrder("break"));
    f->dispatchEvents();
    EXPECT_TRUE(watched().empty());
    EXPECT_TRUE(f->slots.empty());
    EXPECT_TRUE(a->getFormation().isNull());
    EXPECT_TRUE(officer->getFormation().isNull());
    EXPECT_EQ(f->mode, zv::formationNone);
    f.deleteObject();
}

TEST_F(FormationTest, LossesCallReinforcementsAndThenWaitTenFrames) {
    zv::Ref<zv::FormationObject> f = formation(2);
    auto spawner = makeTarget(zv::Vector4(50.0f, 0.0f, 0.0f, 1.0f), zv::npcKind, "depot");
    f->reinforcements = spawner;
    f->reinforceRatio = 0.5f;
    // Every place made beforehand: a join into a full unit may leave a
    // random gap, which would count among the places.
    for (int i = 0; i < 8; ++i)
        f->addSlot();
    std::vector<zv::Ref<aitest::SoldierBody>> men;
    for (int i = 0; i < 8; ++i) {
        men.push_back(makeSoldier(zv::Vector4(static_cast<float>(i), 0.0f, 0.0f, 1.0f)));
        f->addMember(men.back(), false, false, true);
    }
    f->update(0.1f);
    EXPECT_TRUE(spawner->eventQueue().empty());
    for (int i = 0; i < 4; ++i)
        men[i]->description.health = 0.0f;
    f->update(0.1f);
    ASSERT_EQ(spawner->eventQueue().size(), 5u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(spawner->eventQueue()[i]->getType(), zv::eventActivate);
    EXPECT_EQ(spawner->eventQueue()[4]->getType(), zv::eventCharacterJoinFormation);
    EXPECT_EQ(f->reinforceCooldown, 10);
    men[4]->description.health = 0.0f;
    for (int i = 0; i < 9; ++i)
        f->update(0.1f);
    EXPECT_EQ(spawner->eventQueue().size(), 5u);
    // The places emptied before count again with the new loss.
    f->update(0.1f);
    EXPECT_EQ(spawner->eventQueue().size(), 5u + 6u);
    f.deleteObject();
}

TEST_F(FormationTest, TheLevelRecordReadsBackAndAShortOneIsRefused) {
    zv::Ref<zv::FormationObject> f = formation(3);
    f->rowSpacing = 4.0f;
    f->columnSpacing = 2.0f;
    for (int i = 0; i < 5; ++i)
        f->addSlot();
    f->slots[2]->occupantName = "sergeant";
    f->reinforcementsName = "store";
    f->reinforceRatio = 0.25f;
    zv::ByteArray bytes;
    zv::MemWriteStream out(&bytes);
    out.setVersion(static_cast<int>(zv::levelFileVersion));
    f->writeLevel(out);

    zv::MemReadStream in(&bytes);
    in.setVersion(static_cast<int>(zv::levelFileVersion));
    zv::Ref<zv::Object> read = zv::FormationObject::createFromLevel(in);
    ASSERT_TRUE(read.isValid());
    auto* copy = static_cast<zv::FormationObject*>(read.get());
    EXPECT_EQ(copy->rows, 3);
    ASSERT_EQ(copy->slots.size(), 5u);
    EXPECT_EQ(copy->slots[2]->occupantName, "sergeant");
    EXPECT_FLOAT_EQ(offsetOf(*copy->slots[4]).x, offsetOf(*f->slots[4]).x);
    EXPECT_FLOAT_EQ(copy->rowSpacing, 4.0f);
    EXPECT_EQ(copy->reinforcementsName, "store");
    // The member the record names sets the unit's pace when the level
    // resolves him, as a member who joins does: the unit does not crawl.
    auto sergeant = makeSoldier(zv::Vector4(4.0f, 0.0f, 0.0f, 1.0f), zv::soldierPlain, "sergeant");
    ASSERT_GT(sergeant->description.walkSpeed, 1.0f);
    copy->resolveReferences();
    EXPECT_EQ(copy->slots[2]->occupant.get(), sergeant.get());
    EXPECT_FLOAT_EQ(copy->walkSpeed, sergeant->description.walkSpeed);
    EXPECT_FLOAT_EQ(copy->marchSpeed, sergeant->description.jogSpeed);
    EXPECT_FLOAT_EQ(copy->runSpeed, sergeant->description.runSpeed);
    read.deleteObject();

    // A count of slots the bytes cannot hold is refused before any is made.
    for (std::size_t cut : {bytes.size() - 3, bytes.size() / 2}) {
        zv::ByteArray shortBytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        zv::MemReadStream shortIn(&shortBytes);
        shortIn.setVersion(static_cast<int>(zv::levelFileVersion));
        EXPECT_TRUE(zv::FormationObject::createFromLevel(shortIn).isNull());
    }
    EXPECT_NE(errors.text().find("Formation: "), std::string::npos);
    f.deleteObject();
}

TEST_F(FormationTest, AMemberRunsFarFromItsSlotAndLeavesWhenTheOrderIsNone) {
    zv::Ref<zv::FormationObject> f = formation(2);
    auto soldier = makeSoldier(zv::Vector4(25.0f, 0.0f, 0.0f, 1.0f), zv::soldierPlain, "private");
    zv::SoldierBrain& brain = brainOf(soldier);
    f->mode = zv::formationWalk;
    ASSERT_TRUE(f->addMember(soldier, false, false, false).isValid());
    brain.startAction(zv::actionFormation, zv::ActionInit());
    auto* action = static_cast<zv::FormationAction*>(brain.getActionState(zv::actionFormation).get());
    ASSERT_EQ(brain.getCurrentAction().get(), action);
    zv::advanceGameTime(2.0f);
    action->update();
    EXPECT_EQ(action->order, zv::formationRun);
    EXPECT_EQ(action->mode, zv::formationRun);
    EXPECT_EQ(brain.getMoveStyle(), zv::moveFormation);
    EXPECT_EQ(action->getDebugText(), "mode: run\ndesire: run\n");

    // Close by, the order is the formation's own.
    soldier->setPosition(f->slots[0]->worldPosition());
    soldier->getAiEntity()->setPosition(f->slots[0]->worldPosition().x, 0.0f, f->slots[0]->worldPosition().z);
    action->update();
    EXPECT_EQ(action->order, zv::formationWalk);

    f->mode = zv::formationNone;
    action->update();
    EXPECT_NE(brain.getCurrentAction().get(), action);
    EXPECT_EQ(brain.getMoveStyle(), zv::moveNormal);
    f.deleteObject();
}

} // namespace
